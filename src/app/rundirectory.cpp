#include "app/rundirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Creates every missing folder of the absolute `path` with mode 0700 (the
// XDG rule for data folders); folders already there are left as they are.
// True when `path` is a directory afterwards.
bool makePrivatePath(const QString& path)
{
    const QStringList parts = QDir::cleanPath(path).split('/', Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& part : parts) {
        sofar += '/' + part;
        const QByteArray native = QFile::encodeName(sofar);
        if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

// Empty when `dir` can hold this user's data; otherwise why not.
QString unusableBecause(const QString& dir)
{
    if (!makePrivatePath(dir))
        return QStringLiteral("无法创建");
    struct stat st {};
    const QByteArray native = QFile::encodeName(dir);
    if (stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("不是文件夹");
    if (st.st_uid != geteuid())
        return QStringLiteral("属于其他用户");
    if (access(native.constData(), W_OK) != 0)
        return QStringLiteral("不可写");
    return {};
}

} // namespace

bool isPortableFolder(const QString& executableDirectory)
{
    const QDir dir(executableDirectory);
    return QFileInfo(dir.filePath(QStringLiteral("portable"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("Config.ini"))).isFile();
}

QString userDataRunDirectory()
{
    const QString home =
        withoutTrailingSlash(QDir::homePath()) + QStringLiteral("/.local/share/Orvalo");
    QStringList candidates;
    // The XDG rule: a relative value is ignored.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.startsWith('/'))
        candidates << withoutTrailingSlash(QDir::cleanPath(data)) + QStringLiteral("/Orvalo");
    if (!candidates.contains(home))
        candidates << home;
    for (const QString& dir : candidates) {
        const QString problem = unusableBecause(dir);
        if (problem.isEmpty())
            return dir;
        qWarning("Orvalo：运行文件夹 %s %s，不能使用。", qUtf8Printable(dir),
                 qUtf8Printable(problem));
    }
    return home;
}

QString defaultRunDirectory(const QString& executableDirectory)
{
    if (isPortableFolder(executableDirectory))
        return withoutTrailingSlash(QDir::cleanPath(executableDirectory));
    return userDataRunDirectory();
}

QString resolveRunDirectory(const QString& homeOption, const QString& executableDirectory)
{
    if (homeOption.isEmpty())
        return defaultRunDirectory(executableDirectory);
    const QString dir = withoutTrailingSlash(QFileInfo(homeOption).absoluteFilePath());
    makePrivatePath(dir);
    return dir;
}

} // namespace orvalo
