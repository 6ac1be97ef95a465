#include "platform/diskspace.h"

#include <sys/statvfs.h>

#include <cmath>

namespace orvalo {

std::uint64_t freeBytes(const QString& path)
{
    struct statvfs info {};
    if (statvfs(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

int FreeSpaceMegabytesFromBytes(std::uint64_t bytes)
{
    return int(std::lround(double(bytes) / 1048576.0 - 1000.0));
}

int FreeSpaceMegabytes(const QString& path) { return FreeSpaceMegabytesFromBytes(freeBytes(path)); }

} // namespace orvalo
