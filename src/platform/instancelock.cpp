#include "platform/instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orvalo {

namespace {

// The lock on `path`: 1 taken (fd set), 0 held by another process, -1 the
// file cannot be made.
int lockFile(const QString& path, int* fd)
{
    const QByteArray name = QFile::encodeName(path);
    const int handle = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return -1;
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
        *fd = handle;
        return 1;
    }
    const int why = errno;
    ::close(handle);
    return why == EWOULDBLOCK ? 0 : -1;
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock; the file stays for the next run
}

QString InstanceLock::fallbackPath(const QString& runDirectory)
{
    return runtimeFile(runDirectory, QStringLiteral(".lock"));
}

QString InstanceLock::runtimeFile(const QString& runDirectory, const QString& suffix)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QByteArray key = QCryptographicHash::hash(
                               QFile::encodeName(QDir(runDirectory).absolutePath()),
                               QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    return base + QStringLiteral("/orvalo-") + QString::fromLatin1(key) + suffix;
}

bool InstanceLock::acquire(const QString& runDirectory)
{
    for (const QString& path :
         {QDir(runDirectory).filePath(QStringLiteral(".orvalo.lock")), fallbackPath(runDirectory)}) {
        const int result = lockFile(path, &m_fd);
        if (result == 1) {
            m_path = path;
            return true;
        }
        if (result == 0)
            return false;
    }
    return true;
}

} // namespace orvalo
