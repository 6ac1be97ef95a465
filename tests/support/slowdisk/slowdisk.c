// A disk that stalls, for tests and benchmarks, loaded with LD_PRELOAD.
//
// Writes and syncs (write, pwrite, pwrite64, fsync, fdatasync) on files whose
// path starts with $SLOWDISK_PREFIX are held up:
//   - while the file named by $SLOWDISK_BLOCK exists, they wait (polling it
//     every 2 ms); the first one held in a stall creates "$SLOWDISK_BLOCK.held",
//     so a test can wait for the moment a writer is stuck;
//   - with $SLOWDISK_DELAY_MS set, each one is delayed by that many ms;
//   - while the file named by $SLOWDISK_FAIL exists, they fail with ENOSPC
//     (a full disk), after any hold-up.
// Every other file descriptor is passed straight through. The file behind a
// descriptor is looked up in /proc/self/fd at each call, so descriptors opened
// before the library was loaded and by any means are covered.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static void napMs(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int underPrefix(int fd)
{
    const char* prefix = getenv("SLOWDISK_PREFIX");
    if (!prefix || !*prefix || fd < 0)
        return 0;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return strncmp(target, prefix, strlen(prefix)) == 0;
}

// Holds the caller up as configured, when `fd` is one of the slow disk's;
// false when the call is to fail (errno is then set).
static int holdUp(int fd)
{
    const int saved = errno;
    if (!underPrefix(fd)) {
        errno = saved;
        return 1;
    }
    const char* block = getenv("SLOWDISK_BLOCK");
    if (block && *block && access(block, F_OK) == 0) {
        char held[4200];
        snprintf(held, sizeof held, "%s.held", block);
        const int marker = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (marker >= 0)
            close(marker);
        while (access(block, F_OK) == 0)
            napMs(2);
    }
    const char* delay = getenv("SLOWDISK_DELAY_MS");
    if (delay && *delay)
        napMs(atol(delay));
    const char* fail = getenv("SLOWDISK_FAIL");
    if (fail && *fail && access(fail, F_OK) == 0) {
        errno = ENOSPC;
        return 0;
    }
    errno = saved;
    return 1;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t count)
{
    if (!holdUp(fd))
        return -1;
    return REAL(write)(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    if (!holdUp(fd))
        return -1;
    return REAL(pwrite)(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset)
{
    if (!holdUp(fd))
        return -1;
    return REAL(pwrite64)(fd, buf, count, offset);
}

int fsync(int fd)
{
    if (!holdUp(fd))
        return -1;
    return REAL(fsync)(fd);
}

int fdatasync(int fd)
{
    if (!holdUp(fd))
        return -1;
    return REAL(fdatasync)(fd);
}
