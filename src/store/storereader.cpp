#include "store/storereader.h"

#include "core/errortext.h"
#include "store/jetstorereader.h"
#include "store/sqlitestorereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvalo {

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3"; // followed by a zero byte
// 00 01 00 00, then "Standard Jet DB" (Jet 3 and 4) or "Standard ACE DB".
constexpr char kJetMagic[] = "Standard Jet DB";
constexpr char kAceMagic[] = "Standard ACE DB";

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

std::unique_ptr<StoreReader> openStoreReader(const std::string& path, std::string* error)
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
        setError(error, systemErrorText(errno));
        return nullptr;
    }
    if (got == 0) {
        setError(error, "文件是空的");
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
        if (!reader->open(path, error))
            return nullptr;
        return reader;
    }
    setError(error, "这不是录像库文件");
    return nullptr;
}

bool storeInUse(const std::string& path)
{
    struct stat info {};
    return ::stat((path + "-wal").c_str(), &info) == 0;
}

} // namespace orvalo
