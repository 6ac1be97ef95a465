#include "convert/icodecoder.h"

#include "convert/pngcodec.h"
#include "media/bitmap.h"

#include <cstring>

namespace orvalo {

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

struct IconEntry {
    int width = 0; // 256 where the file says 0
    int height = 0;
    int bitCount = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

bool larger(const IconEntry& a, const IconEntry& b)
{
    const int areaA = a.width * a.height;
    const int areaB = b.width * b.height;
    return areaA != areaB ? areaA > areaB : a.bitCount > b.bitCount;
}

bool isPng(std::span<const std::uint8_t> data)
{
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data.size() >= sizeof signature &&
           std::memcmp(data.data(), signature, sizeof signature) == 0;
}

} // namespace

DecodeResult decodeIco(std::span<const std::uint8_t> bytes, Picture& picture, DecodeCancel cancel)
{
    if (bytes.size() < kDirectorySize || readLe16(bytes, 0) != 0 ||
        (readLe16(bytes, 2) != 1 && readLe16(bytes, 2) != 2))
        return decodeFailure(DecodeStatus::UnknownFormat, "not an icon file");
    const std::size_t count = readLe16(bytes, 4);
    if (count == 0)
        return decodeFailure(DecodeStatus::Corrupt, "icon file without images");
    if (kDirectorySize + count * kEntrySize > bytes.size())
        return decodeFailure(DecodeStatus::Truncated, "icon directory cut short");
    bool found = false;
    bool cutShort = false;
    IconEntry best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectorySize + i * kEntrySize;
        IconEntry entry;
        entry.width = bytes[at] ? bytes[at] : 256;
        entry.height = bytes[at + 1] ? bytes[at + 1] : 256;
        entry.bitCount = readLe16(bytes, at + 6);
        entry.size = readLe32(bytes, at + 8);
        entry.offset = readLe32(bytes, at + 12);
        if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset) {
            cutShort = true; // an image past the end of the file
            continue;
        }
        if (!found || larger(entry, best))
            best = entry;
        found = true;
    }
    if (!found)
        return decodeFailure(cutShort ? DecodeStatus::Truncated : DecodeStatus::Corrupt,
                             "no complete image in the icon file");
    const auto data = bytes.subspan(best.offset, best.size);
    if (isPng(data))
        return decodePng(data, picture, cancel);
    return decodeIconBitmap(data, picture, cancel);
}

} // namespace orvalo
