// The C library underneath the interposed functions: the next definition of
// each symbol (normally glibc's) and small file helpers that go straight to
// the kernel, so that the camera's own reads and writes never re-enter the
// interposed functions.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace testcamera::libc {

int open(const char* path, int flags, mode_t mode);
int openat(int dirfd, const char* path, int flags, mode_t mode);
int close(int fd);
int ioctl(int fd, unsigned long request, void* arg);
void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int dup(int fd);
int dup2(int fd, int to);
int dup3(int fd, int to, int flags);
DIR* opendir(const char* path);
int closedir(DIR* dir);
struct dirent* readdir(DIR* dir);
struct dirent64* readdir64(DIR* dir);

// Reads the whole file into text; false when it cannot be opened.
bool readFile(const std::string& path, std::string* text);
// Appends one line in a single write (O_APPEND), so that lines from
// several processes never interleave.
void appendLine(const std::string& path, const std::string& line);

} // namespace testcamera::libc
