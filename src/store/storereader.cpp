#include "store/storereader.h"

#include "core/errortext.h"
#include "store/framestore.h"
#include "store/jetstorereader.h"
#include "store/sqlitestorereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace orvalo {

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3"; // followed by a zero byte
// 00 01 00 00, then "Standard Jet DB" (Jet 3 and 4) or "Standard ACE DB".
constexpr char kJetMagic[] = "Standard Jet DB";
constexpr char kAceMagic[] = "Standard ACE DB";

} // namespace

std::unique_ptr<StoreReader> openStoreReader(const std::string& path, Error* error,
                                             const std::function<bool()>& cancelled)
{
    char head[32] = {};
    ssize_t got = -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
            errno = EISDIR;
        else
            got = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    if (got < 0) {
        const int code = errno;
        setError(error, errorCodeFromErrno(code), systemErrorQText(code));
        return nullptr;
    }
    if (got == 0) {
        setError(error, ErrorCode::InvalidInput, "文件是空的");
        return nullptr;
    }
    if (got >= 16 && std::memcmp(head, kSqliteMagic, 16) == 0) {
        auto reader = std::make_unique<SqliteStoreReader>();
        if (!reader->open(path, error))
            return nullptr;
        return reader;
    }
    const bool jet =
        got >= 19 && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
        (std::memcmp(head + 4, kJetMagic, 15) == 0 || std::memcmp(head + 4, kAceMagic, 15) == 0);
    if (jet) {
        auto reader = std::make_unique<JetStoreReader>();
        if (!reader->open(path, error, cancelled))
            return nullptr;
        return reader;
    }
    setError(error, ErrorCode::InvalidInput, "这不是录像库文件");
    return nullptr;
}

namespace {

// Whether a process other than this one holds a lock on byte `offset` of
// the file `info` describes, as the kernel lists it in /proc/locks; empty
// when the list cannot be read. The file itself is not opened: closing any
// descriptor of a file would drop this process's own locks on it.
std::optional<bool> lockedByAnotherProcess(const struct stat& info, long long offset)
{
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const long long self = ::getpid();
    std::string line;
    while (std::getline(locks, line)) {
        // "1: POSIX  ADVISORY  READ 1234 fe:01:5678 128 128"; a waiting
        // lock has "->" after its number.
        std::istringstream fields(line);
        std::string number, kind, mode, type, device, start, end;
        long long pid = 0;
        fields >> number >> kind;
        if (kind == "->")
            fields >> kind;
        if (!(fields >> mode >> type >> pid >> device >> start >> end) || device != file ||
            pid == self)
            continue;
        const long long first = std::atoll(start.c_str());
        const bool toEnd = end == "EOF";
        if (offset >= first && (toEnd || offset <= std::atoll(end.c_str())))
            return true;
    }
    return false;
}

// SQLite keeps a read lock on this byte of the -shm file for as long as a
// connection to a database in WAL mode is open.
constexpr long long kShmOpenLockByte = 128;

} // namespace

bool storeInUse(const std::string& path)
{
    if (storeWrittenHere(path))
        return true;
    // A log left by a killed writer has no connection behind it.
    struct stat shm {};
    if (::stat((path + "-shm").c_str(), &shm) != 0)
        return false;
    const std::optional<bool> locked = lockedByAnotherProcess(shm, kShmOpenLockByte);
    if (locked)
        return *locked;
    struct stat wal {};
    return ::stat((path + "-wal").c_str(), &wal) == 0;
}

} // namespace orvalo
