// Free disk space.
#pragma once

#include <QString>
#include <cstdint>

namespace orvalo {

// Bytes free for this user on the file system holding `path`; 0 when it
// cannot be queried.
std::uint64_t freeBytes(const QString& path);

// Free megabytes of the file system holding `path`, minus 1000, rounded to
// the nearest whole number: deliberately 1000 lower than the true figure, so
// that a threshold keeps a 1000 MB margin.
int FreeSpaceMegabytes(const QString& path);
int FreeSpaceMegabytesFromBytes(std::uint64_t bytes);

} // namespace orvalo
