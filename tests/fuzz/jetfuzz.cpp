// Fuzz target: the Jet 4.0 store reader (through libmdb), on damaged copies
// of the legacy fixture stores. libmdb reads from a file, so each copy is
// written to a scratch file first. The fixtures are not part of the inputs:
// an input is a short list of edits to one of them,
//   byte 0: which fixture (bit 0), then edits of the form
//   kind (1 byte), page (1 byte), offset in page (2 bytes, little-endian), then
//     kind % 4 == 0 or 1: a length (1 byte, at most 32) and that many bytes written there
//     kind % 4 == 2:      the file cut off there
//     kind % 4 == 3:      the whole page copied over the page given by the next byte
// so that the fuzzer works on the catalog, table definition and row pages
// rather than on the pictures that fill most of the file. An input that
// starts like a Jet file ("\0\1\0\0Standard Jet DB") is read as a whole file.
#include "store/jetstorereader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef ORVALO_FIXTURE_DIR
#define ORVALO_FIXTURE_DIR ORVALO_SOURCE_DIR "/../shared/fixtures/legacy/"
#endif

namespace {

constexpr std::size_t kPage = 4096;
constexpr char kJetMagic[] = "\0\1\0\0Standard Jet DB";

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

const std::vector<std::uint8_t>& fixture(int which)
{
    static const std::vector<std::uint8_t> stores[2] = {
        readFile(ORVALO_FIXTURE_DIR "2013年5月8日14时3分9秒--(1)57.Av"),
        readFile(ORVALO_FIXTURE_DIR "2013年5月8日14时--(2)33.Av"),
    };
    return stores[which & 1];
}

std::vector<std::uint8_t> edited(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file = fixture(data[0]);
    std::size_t at = 1;
    while (!file.empty() && at + 4 <= size) {
        const int kind = data[at] % 4;
        const std::size_t page = data[at + 1] % ((file.size() + kPage - 1) / kPage);
        const std::size_t offset =
            std::min(page * kPage + ((data[at + 2] | data[at + 3] << 8) % kPage), file.size());
        at += 4;
        if (kind <= 1) {
            if (at >= size)
                break;
            const std::size_t wanted = data[at++] % 33;
            const std::size_t length = std::min(wanted, size - at);
            for (std::size_t i = 0; i < length && offset + i < file.size(); ++i)
                file[offset + i] = data[at + i];
            at += length;
        } else if (kind == 2) {
            file.resize(offset);
        } else {
            if (at >= size)
                break;
            const std::size_t to = data[at++] % ((file.size() + kPage - 1) / kPage) * kPage;
            const std::size_t from = page * kPage;
            const std::size_t length = std::min({kPage, file.size() - from, file.size() - to});
            std::memmove(file.data() + to, file.data() + from, length);
        }
    }
    return file;
}

std::string scratchPath()
{
    static const std::string path = "/tmp/orvalo-jetfuzz-" + std::to_string(getpid()) + ".Av";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> file;
    if (size >= sizeof kJetMagic - 1 && std::memcmp(data, kJetMagic, sizeof kJetMagic - 1) == 0)
        file.assign(data, data + size);
    else
        file = edited(data, size);
    if (file.empty())
        return 0; // the fixture is not at hand
    const std::string path = scratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written)
        return 0;

    orvalo::JetStoreReader reader;
    orvalo::Error error;
    if (reader.open(path, &error)) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (reader.bounds(&first, &last, &error)) {
            // The first records, the last one and one past it, as playback asks.
            for (std::int64_t id : {first, first + 1, first + 2, last, last + 1}) {
                std::int64_t timeMs = 0;
                bool hasTime = false;
                reader.readTime(id, &timeMs, &hasTime, &error);
                orvalo::StoreRecord record;
                reader.read(id, &record, &error);
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}

// For the corpus replay: true when the fixtures the edits apply to are here.
extern "C" bool orvaloJetFixturesPresent()
{
    return !fixture(0).empty() && !fixture(1).empty();
}
