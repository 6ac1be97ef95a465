// The C library functions a program reaches a video node through, taken
// over for the test cameras' /dev/videoN and passed on for everything else.
//
// - open, open64, openat, openat64 and their _FORTIFY_SOURCE forms, close,
//   dup, dup2, dup3, ioctl, mmap, mmap64: a test camera's descriptor is a
//   timerfd known to the registry (see openfile.h).
// - opendir/readdir/readdir64/closedir of /dev list the plugged-in test
//   cameras after the real entries; stat, lstat, fstatat, statx and access
//   describe them as character devices of the video4linux major (81), and
//   the *xattr calls find no extended attributes on them.
//
// FFmpeg's v4l2 input and the program reach all of these through the C
// library (neither issues these as raw system calls), so no syscall()
// wrapper is needed. munmap, poll, ppoll, select and epoll need none either:
// the mappings are real mappings of a memfd and the descriptor is a real
// timerfd.
#include "camera.h"
#include "ioctls.h"
#include "libc.h"
#include "openfile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <unordered_map>

using namespace testcamera;

namespace {

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

constexpr int kVideoMajor = 81;

int failWith(int error)
{
    errno = error;
    return -1;
}

// A descriptor of a real file may carry a number a test camera's
// descriptor had before it was closed behind the registry's back.
void forgetDescriptor(int fd)
{
    Registry* r = Registry::existing();
    if (fd < 0 || !r)
        return;
    std::shared_ptr<OpenFile> stale;
    const std::scoped_lock guard(r->lock());
    stale = r->removeFile(fd);
}

// Not inlined into the callers whose arguments are declared non-null, as
// programs still hand them null now and then.
[[gnu::noinline]] bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

bool namesVideoNode(const char* path)
{
    return path && std::strncmp(path, "/dev/video", 10) == 0;
}

// Opens a test camera, or returns -2 when path is no test camera's node.
int openCamera(const char* path, int flags)
{
    if (!namesVideoNode(path))
        return -2;
    Registry& r = Registry::instance();
    if (r.empty())
        return -2;
    const std::scoped_lock guard(r.lock());
    Camera* camera = r.cameraForPath(path);
    if (!camera)
        return -2;
    if (camera->has(FaultKind::Unplugged))
        return failWith(ENOENT);
    if (camera->has(FaultKind::BusyOpen)) {
        camera->log("open refused: busy");
        return failWith(EBUSY);
    }
    if (flags & O_DIRECTORY)
        return failWith(ENOTDIR);
    const int fd = timerfd_create(CLOCK_MONOTONIC, ((flags & O_NONBLOCK) ? TFD_NONBLOCK : 0) |
                                                       ((flags & O_CLOEXEC) ? TFD_CLOEXEC : 0));
    if (fd < 0)
        return -1;
    r.addFile(fd, std::make_shared<OpenFile>(camera, fd));
    camera->log("open");
    return fd;
}

int openPath(const char* path, int flags, mode_t mode, bool large)
{
    const int fd = openCamera(path, flags);
    if (fd != -2)
        return fd;
    const int real = libc::open(path, flags | (large ? O_LARGEFILE : 0), mode);
    forgetDescriptor(real);
    return real;
}

int openPathAt(int dirfd, const char* path, int flags, mode_t mode, bool large)
{
    if (isAbsolute(path)) {
        const int fd = openCamera(path, flags);
        if (fd != -2)
            return fd;
    }
    const int real = libc::openat(dirfd, path, flags | (large ? O_LARGEFILE : 0), mode);
    forgetDescriptor(real);
    return real;
}

mode_t modeArgument(int flags, va_list args)
{
    return (flags & (O_CREAT | __O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

void* mapCamera(void* addr, size_t length, int prot, int flags, int fd, off_t offset, bool* ours)
{
    Registry* r = Registry::existing();
    *ours = false;
    if (!r || fd < 0)
        return nullptr;
    const std::scoped_lock guard(r->lock());
    const std::shared_ptr<OpenFile> file = r->file(fd);
    if (!file)
        return nullptr;
    *ours = true;
    if (file->cameraGone()) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return file->map(addr, length, prot, flags, std::uint64_t(offset));
}

void addDuplicate(int from, int to)
{
    Registry* r = Registry::existing();
    if (to < 0 || !r)
        return;
    const std::scoped_lock guard(r->lock());
    std::shared_ptr<OpenFile> replaced = r->removeFile(to);
    if (std::shared_ptr<OpenFile> file = r->file(from))
        r->addFile(to, std::move(file));
}

// --- listing /dev --------------------------------------------------------

struct Listing {
    std::vector<int> numbers; // plugged-in cameras when the listing began
    std::size_t next = 0;
    dirent64 entry64{};
    dirent entry{};
};

std::unordered_map<DIR*, Listing>& listings() // guarded by the registry's lock
{
    static auto* map = new std::unordered_map<DIR*, Listing>;
    return *map;
}

bool isDevDirectory(const char* path)
{
    if (!path || std::strncmp(path, "/dev", 4) != 0)
        return false;
    for (const char* p = path + 4; *p; ++p)
        if (*p != '/')
            return false;
    return true;
}

// The next test camera of a listing, or -1 when all were listed.
int nextListed(DIR* dir, Listing** listing)
{
    Registry* r = Registry::existing();
    if (!r)
        return -1;
    const std::scoped_lock guard(r->lock());
    const auto it = listings().find(dir);
    if (it == listings().end() || it->second.next >= it->second.numbers.size())
        return -1;
    *listing = &it->second;
    return it->second.numbers[it->second.next++];
}

// Whether a real entry of a /dev listing has a test camera's name: the test
// camera stands in for it, so the name is listed once.
bool shadowed(DIR* dir, const char* name)
{
    Registry* r = Registry::existing();
    if (!r || std::strncmp(name, "video", 5) != 0)
        return false;
    const std::scoped_lock guard(r->lock());
    if (!listings().count(dir))
        return false;
    for (const auto& c : r->cameras())
        if (c->name() == name)
            return true;
    return false;
}

template <typename Entry> Entry* fillEntry(Entry* e, int number)
{
    *e = {};
    e->d_ino = 0x7e570000u + unsigned(number);
    e->d_off = 0;
    e->d_reclen = sizeof(Entry);
    e->d_type = DT_CHR;
    std::snprintf(e->d_name, sizeof e->d_name, "video%d", number);
    return e;
}

// The camera a path names when it is plugged in; with `gone` set for a
// test camera's node that is unplugged.
Camera* presentCamera(const char* path, bool* gone)
{
    *gone = false;
    if (!namesVideoNode(path))
        return nullptr;
    Registry& r = Registry::instance();
    if (r.empty())
        return nullptr;
    const std::scoped_lock guard(r.lock());
    Camera* camera = r.cameraForPath(path);
    if (camera && camera->has(FaultKind::Unplugged)) {
        *gone = true;
        return nullptr;
    }
    return camera;
}

template <typename Stat> void fillStat(Stat* st, int number)
{
    std::memset(st, 0, sizeof *st);
    st->st_dev = makedev(0, 5);
    st->st_ino = 0x7e570000u + unsigned(number);
    st->st_mode = S_IFCHR | 0660;
    st->st_nlink = 1;
    st->st_uid = 0;
    st->st_gid = 44; // video
    st->st_rdev = makedev(kVideoMajor, unsigned(number));
    st->st_blksize = 4096;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    st->st_atim = st->st_mtim = st->st_ctim = now;
}

// Answers a stat-like call for a test camera's node: 1 when answered
// (filled or failed with errno), 0 to pass the call on.
template <typename Stat> int statCamera(const char* path, Stat* st, int* rc)
{
    bool gone = false;
    Camera* camera = presentCamera(path, &gone);
    if (gone) {
        *rc = failWith(ENOENT);
        return 1;
    }
    if (!camera)
        return 0;
    fillStat(st, camera->node());
    *rc = 0;
    return 1;
}

} // namespace

#define TESTCAMERA_EXPORT extern "C" __attribute__((visibility("default")))

TESTCAMERA_EXPORT int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openPath(path, flags, mode, false);
}

TESTCAMERA_EXPORT int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openPath(path, flags, mode, true);
}

TESTCAMERA_EXPORT int __open_2(const char* path, int flags)
{
    return openPath(path, flags, 0, false);
}

TESTCAMERA_EXPORT int __open64_2(const char* path, int flags)
{
    return openPath(path, flags, 0, true);
}

TESTCAMERA_EXPORT int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openPathAt(dirfd, path, flags, mode, false);
}

TESTCAMERA_EXPORT int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openPathAt(dirfd, path, flags, mode, true);
}

TESTCAMERA_EXPORT int __openat_2(int dirfd, const char* path, int flags)
{
    return openPathAt(dirfd, path, flags, 0, false);
}

TESTCAMERA_EXPORT int __openat64_2(int dirfd, const char* path, int flags)
{
    return openPathAt(dirfd, path, flags, 0, true);
}

TESTCAMERA_EXPORT int close(int fd)
{
    forgetDescriptor(fd);
    return libc::close(fd);
}

TESTCAMERA_EXPORT int dup(int fd) noexcept
{
    const int to = libc::dup(fd);
    addDuplicate(fd, to);
    return to;
}

TESTCAMERA_EXPORT int dup2(int fd, int to) noexcept
{
    const int rc = libc::dup2(fd, to);
    if (rc >= 0 && fd != to)
        addDuplicate(fd, rc);
    return rc;
}

TESTCAMERA_EXPORT int dup3(int fd, int to, int flags) noexcept
{
    const int rc = libc::dup3(fd, to, flags);
    addDuplicate(fd, rc);
    return rc;
}

TESTCAMERA_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (Registry* r = Registry::existing()) {
        RegistryLock lock(r->lock());
        if (const std::shared_ptr<OpenFile> file = r->file(fd)) {
            const int rc = answerIoctl(file, fd, request, arg, lock);
            return rc ? failWith(rc) : 0;
        }
    }
    return libc::ioctl(fd, request, arg);
}

TESTCAMERA_EXPORT void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                             off_t offset) noexcept
{
    bool ours = false;
    void* p = mapCamera(addr, length, prot, flags, fd, offset, &ours);
    return ours ? p : libc::mmap(addr, length, prot, flags, fd, offset);
}

TESTCAMERA_EXPORT void* mmap64(void* addr, size_t length, int prot, int flags, int fd,
                               off64_t offset) noexcept
{
    return mmap(addr, length, prot, flags, fd, off_t(offset));
}

TESTCAMERA_EXPORT DIR* opendir(const char* path)
{
    DIR* dir = libc::opendir(path);
    if (!dir || !isDevDirectory(path))
        return dir;
    Registry& r = Registry::instance();
    if (r.empty())
        return dir;
    const std::scoped_lock guard(r.lock());
    r.refreshFaults();
    Listing listing;
    for (const auto& c : r.cameras())
        if (!c->has(FaultKind::Unplugged))
            listing.numbers.push_back(c->node());
    listings()[dir] = std::move(listing);
    return dir;
}

TESTCAMERA_EXPORT int closedir(DIR* dir)
{
    if (Registry* r = Registry::existing()) {
        const std::scoped_lock guard(r->lock());
        listings().erase(dir);
    }
    return libc::closedir(dir);
}

TESTCAMERA_EXPORT struct dirent* readdir(DIR* dir)
{
    while (struct dirent* e = libc::readdir(dir))
        if (!shadowed(dir, e->d_name))
            return e;
    const int saved = errno;
    Listing* listing = nullptr;
    const int number = nextListed(dir, &listing);
    errno = saved;
    return number < 0 ? nullptr : fillEntry(&listing->entry, number);
}

TESTCAMERA_EXPORT struct dirent64* readdir64(DIR* dir)
{
    while (struct dirent64* e = libc::readdir64(dir))
        if (!shadowed(dir, e->d_name))
            return e;
    const int saved = errno;
    Listing* listing = nullptr;
    const int number = nextListed(dir, &listing);
    errno = saved;
    return number < 0 ? nullptr : fillEntry(&listing->entry64, number);
}

TESTCAMERA_EXPORT int stat(const char* path, struct stat* st) noexcept
{
    int rc = 0;
    if (statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    return real(path, st);
}

TESTCAMERA_EXPORT int lstat(const char* path, struct stat* st) noexcept
{
    int rc = 0;
    if (statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    return real(path, st);
}

TESTCAMERA_EXPORT int stat64(const char* path, struct stat64* st) noexcept
{
    int rc = 0;
    if (statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    return real(path, st);
}

TESTCAMERA_EXPORT int lstat64(const char* path, struct stat64* st) noexcept
{
    int rc = 0;
    if (statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
    return real(path, st);
}

TESTCAMERA_EXPORT int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept
{
    int rc = 0;
    if (isAbsolute(path) && statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return real(dirfd, path, st, flags);
}

TESTCAMERA_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) noexcept
{
    int rc = 0;
    if (isAbsolute(path) && statCamera(path, st, &rc))
        return rc;
    static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return real(dirfd, path, st, flags);
}

TESTCAMERA_EXPORT int statx(int dirfd, const char* path, int flags, unsigned mask,
                            struct statx* st) noexcept
{
    if (isAbsolute(path)) {
        bool gone = false;
        Camera* camera = presentCamera(path, &gone);
        if (gone)
            return failWith(ENOENT);
        if (camera) {
            struct stat plain {};
            fillStat(&plain, camera->node());
            std::memset(st, 0, sizeof *st);
            st->stx_mask = STATX_BASIC_STATS;
            st->stx_blksize = std::uint32_t(plain.st_blksize);
            st->stx_nlink = 1;
            st->stx_uid = plain.st_uid;
            st->stx_gid = plain.st_gid;
            st->stx_mode = std::uint16_t(plain.st_mode);
            st->stx_ino = plain.st_ino;
            st->stx_atime = {plain.st_atim.tv_sec, std::uint32_t(plain.st_atim.tv_nsec), 0};
            st->stx_mtime = st->stx_ctime = st->stx_atime;
            st->stx_rdev_major = kVideoMajor;
            st->stx_rdev_minor = std::uint32_t(camera->node());
            st->stx_dev_minor = 5;
            return 0;
        }
    }
    static const auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    return real(dirfd, path, flags, mask, st);
}

TESTCAMERA_EXPORT int access(const char* path, int mode) noexcept
{
    bool gone = false;
    if (presentCamera(path, &gone))
        return 0;
    if (gone)
        return failWith(ENOENT);
    static const auto real = next<int (*)(const char*, int)>("access");
    return real(path, mode);
}

// Device nodes in /dev carry no extended attributes (ls -l asks for them).
TESTCAMERA_EXPORT ssize_t getxattr(const char* path, const char* name, void* value,
                                   size_t size) noexcept
{
    bool gone = false;
    if (presentCamera(path, &gone))
        return failWith(ENODATA);
    if (gone)
        return failWith(ENOENT);
    static const auto real = next<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr");
    return real(path, name, value, size);
}

TESTCAMERA_EXPORT ssize_t lgetxattr(const char* path, const char* name, void* value,
                                    size_t size) noexcept
{
    bool gone = false;
    if (presentCamera(path, &gone))
        return failWith(ENODATA);
    if (gone)
        return failWith(ENOENT);
    static const auto real =
        next<ssize_t (*)(const char*, const char*, void*, size_t)>("lgetxattr");
    return real(path, name, value, size);
}

TESTCAMERA_EXPORT ssize_t listxattr(const char* path, char* list, size_t size) noexcept
{
    bool gone = false;
    if (presentCamera(path, &gone))
        return 0;
    if (gone)
        return failWith(ENOENT);
    static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("listxattr");
    return real(path, list, size);
}

TESTCAMERA_EXPORT ssize_t llistxattr(const char* path, char* list, size_t size) noexcept
{
    bool gone = false;
    if (presentCamera(path, &gone))
        return 0;
    if (gone)
        return failWith(ENOENT);
    static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("llistxattr");
    return real(path, list, size);
}
