#include "platform/processlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvalo {

namespace {

QString executableNameOf(const QString& procEntry)
{
    QString target = QFile::symLinkTarget(procEntry + "/exe");
    if (!target.isEmpty()) {
        // A program replaced on disk while running reads "name (deleted)".
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        return QFileInfo(target).fileName();
    }
    QFile comm(procEntry + "/comm");
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return {};
}

} // namespace

QString ownExecutableName() { return executableNameOf(QStringLiteral("/proc/self")); }

QStringList runningExecutableNames()
{
    QStringList names;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        const QString name = executableNameOf(proc.filePath(entry));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

int countProcessesNamed(const QString& name)
{
    // The kernel's command name is cut to 15 bytes; compare a fallback name
    // with the executable name cut the same way.
    const QByteArray full = name.toLocal8Bit();
    int count = 0;
    for (const QString& running : runningExecutableNames()) {
        const QByteArray bytes = running.toLocal8Bit();
        if (bytes == full || (bytes.size() == 15 && full.left(15) == bytes))
            ++count;
    }
    return count;
}

} // namespace orvalo
