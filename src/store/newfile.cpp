#include "store/newfile.h"
#include "core/errortext.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace orvalo {

namespace {

std::string randomSuffix()
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, int(sizeof kLetters) - 2);
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[pick(random)];
    return suffix;
}

// Renames `from` to `to` unless `to` exists. File systems without
// RENAME_NOREPLACE get a hard link (which refuses an existing name too),
// and those without hard links a check just before the rename.
int renameNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat existing {};
    if (::lstat(to, &existing) == 0)
        return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

} // namespace

NewFile::~NewFile()
{
    discard();
}

bool NewFile::create(const std::string& outPath, Error* error)
{
    discard();
    m_outPath = outPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = outPath + randomSuffix();
        // 0666: the umask and the folder's default ACL decide, as for any new file.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = temp;
            return true;
        }
        if (errno != EEXIST)
            return setError(error, fileSystemError(outPath, errno));
    }
    return setError(error, fileSystemError(outPath, EEXIST));
}

void NewFile::closeDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool NewFile::commit(bool replace, Error* error)
{
    closeDescriptor();
    if (m_tempPath.empty())
        return setError(error, fileSystemError(m_outPath, ENOENT));
    int code = 0;
    if (replace) {
        struct stat existing {};
        if (::stat(m_outPath.c_str(), &existing) == 0)
            ::chmod(m_tempPath.c_str(), existing.st_mode & 07777);
        code = ::rename(m_tempPath.c_str(), m_outPath.c_str()) == 0 ? 0 : errno;
    } else {
        code = renameNoReplace(m_tempPath.c_str(), m_outPath.c_str());
    }
    if (code != 0) {
        discard();
        return setError(error, fileSystemError(m_outPath, code));
    }
    m_tempPath.clear();
    return true;
}

void NewFile::discard()
{
    closeDescriptor();
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

bool writeNewFile(const std::string& outPath, std::span<const std::uint8_t> bytes, bool replace,
                  Error* error)
{
    NewFile file;
    if (!file.create(outPath, error))
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return setError(error, fileSystemError(outPath, n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    if (::fsync(file.descriptor()) != 0)
        return setError(error, fileSystemError(outPath, errno));
    return file.commit(replace, error);
}

} // namespace orvalo
