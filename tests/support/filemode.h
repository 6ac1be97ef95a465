// The permission bits of a file or folder as the tests compare them.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orvalo::test {

// 0 .. 07777, of the path itself (a link is not followed); -1 when it is not
// there.
inline int modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace orvalo::test
