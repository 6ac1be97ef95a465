#include "app/rundirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace orvalo {

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QString defaultRunDirectory(const QString& executableDirectory)
{
    if (access(QFile::encodeName(executableDirectory).constData(), W_OK) == 0)
        return withoutTrailingSlash(executableDirectory);
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/'))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = withoutTrailingSlash(data) + QStringLiteral("/Orvalo");
    QDir().mkpath(dir);
    return dir;
}

QString resolveRunDirectory(const QString& homeOption, const QString& executableDirectory)
{
    if (homeOption.isEmpty())
        return defaultRunDirectory(executableDirectory);
    const QString dir = withoutTrailingSlash(QFileInfo(homeOption).absoluteFilePath());
    QDir().mkpath(dir);
    return dir;
}

} // namespace orvalo
