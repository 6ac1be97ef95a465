#include "libc.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace testcamera::libc {

namespace {

// The next definition of a symbol after this library, looked up once.
template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

#define TESTCAMERA_NEXT(name, type)                                                                \
    static const auto real = next<type>(name);                                                     \
    if (!real) {                                                                                   \
        errno = ENOSYS;                                                                            \
    }

} // namespace

int open(const char* path, int flags, mode_t mode)
{
    TESTCAMERA_NEXT("open", int (*)(const char*, int, ...));
    return real ? real(path, flags, mode) : -1;
}

int openat(int dirfd, const char* path, int flags, mode_t mode)
{
    TESTCAMERA_NEXT("openat", int (*)(int, const char*, int, ...));
    return real ? real(dirfd, path, flags, mode) : -1;
}

int close(int fd)
{
    TESTCAMERA_NEXT("close", int (*)(int));
    return real ? real(fd) : -1;
}

int ioctl(int fd, unsigned long request, void* arg)
{
    TESTCAMERA_NEXT("ioctl", int (*)(int, unsigned long, ...));
    return real ? real(fd, request, arg) : -1;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    TESTCAMERA_NEXT("mmap", void* (*)(void*, size_t, int, int, int, off_t));
    return real ? real(addr, length, prot, flags, fd, offset) : MAP_FAILED;
}

int dup(int fd)
{
    TESTCAMERA_NEXT("dup", int (*)(int));
    return real ? real(fd) : -1;
}

int dup2(int fd, int to)
{
    TESTCAMERA_NEXT("dup2", int (*)(int, int));
    return real ? real(fd, to) : -1;
}

int dup3(int fd, int to, int flags)
{
    TESTCAMERA_NEXT("dup3", int (*)(int, int, int));
    return real ? real(fd, to, flags) : -1;
}

DIR* opendir(const char* path)
{
    TESTCAMERA_NEXT("opendir", DIR * (*)(const char*));
    return real ? real(path) : nullptr;
}

int closedir(DIR* dir)
{
    TESTCAMERA_NEXT("closedir", int (*)(DIR*));
    return real ? real(dir) : -1;
}

struct dirent* readdir(DIR* dir)
{
    TESTCAMERA_NEXT("readdir", struct dirent * (*)(DIR*));
    return real ? real(dir) : nullptr;
}

struct dirent64* readdir64(DIR* dir)
{
    TESTCAMERA_NEXT("readdir64", struct dirent64 * (*)(DIR*));
    return real ? real(dir) : nullptr;
}

bool readFile(const std::string& path, std::string* text)
{
    const int saved = errno;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = saved;
        return false;
    }
    text->clear();
    char chunk[4096];
    for (;;) {
        const long n = ::syscall(SYS_read, fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text->append(chunk, std::size_t(n));
    }
    ::syscall(SYS_close, fd);
    errno = saved;
    return true;
}

void appendLine(const std::string& path, const std::string& line)
{
    if (path.empty())
        return;
    const int saved = errno;
    const long fd = ::syscall(SYS_openat, AT_FDCWD, path.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string whole = line + '\n';
        ::syscall(SYS_write, fd, whole.data(), whole.size());
        ::syscall(SYS_close, fd);
    }
    errno = saved;
}

} // namespace testcamera::libc
