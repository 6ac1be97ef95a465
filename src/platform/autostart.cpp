#include "platform/autostart.h"

#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvalo {

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Orvalo.desktop");
}

bool autostartEntryExists()
{
    return QFileInfo::exists(autostartEntryPath());
}

bool writeAutostartEntry(const QString& text)
{
    const QString path = autostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return writeDesktopEntry(path, text);
}

bool removeAutostartEntry()
{
    const QString path = autostartEntryPath();
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace orvalo
