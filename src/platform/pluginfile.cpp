#include "platform/pluginfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

QStringList& extraFolders()
{
    static QStringList folders;
    return folders;
}

// Empty when the file or folder at `path` belongs to root or this user and
// no one else may write it, otherwise the reason.
QString ownershipProblem(const QString& path, bool folder)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 不存在").arg(path);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return QStringLiteral("%1 不是%2")
            .arg(path, folder ? QStringLiteral("文件夹") : QStringLiteral("普通文件"));
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return QStringLiteral("%1 属于其他用户").arg(path);
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite && !(folder && (st.st_mode & S_ISVTX)))
        return QStringLiteral("%1 可被其他用户写入").arg(path);
    return {};
}

} // namespace

QStringList pluginCandidates(const QString& programDirectory, const QString& fileName)
{
    QStringList candidates;
    for (const QString& folder : extraFolders())
        candidates << QDir::cleanPath(QDir(folder).filePath(fileName));
    const QDir program(programDirectory);
    candidates << QDir::cleanPath(program.filePath(fileName));
#ifdef ORVALO_LIBRARY_ARCHITECTURE
    // Debian's multiarch folder, where the package installs them.
    candidates << QDir::cleanPath(program.filePath(
        QStringLiteral("../lib/" ORVALO_LIBRARY_ARCHITECTURE "/orvalo/") + fileName));
#endif
    candidates << QDir::cleanPath(program.filePath(QStringLiteral("../lib/orvalo/") + fileName));
    return candidates;
}

void addPluginFolder(const QString& folder)
{
    if (!extraFolders().contains(folder))
        extraFolders().prepend(folder);
}

QString untrustedPluginReason(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return QStringLiteral("%1 不存在").arg(path);
    QString problem = ownershipProblem(real, false);
    if (problem.isEmpty())
        problem = ownershipProblem(QFileInfo(real).path(), true);
    return problem;
}

QObject* loadProgramPlugin(const QString& programDirectory, const QString& fileName,
                           QStringList* reasons)
{
    static std::map<QString, QObject*> loaded; // by the plugin's real path
    for (const QString& path : pluginCandidates(programDirectory, fileName)) {
        if (!QFileInfo::exists(path))
            continue;
        if (const QString problem = untrustedPluginReason(path); !problem.isEmpty()) {
            *reasons << problem;
            continue;
        }
        const QString real = QFileInfo(path).canonicalFilePath();
        if (const auto it = loaded.find(real); it != loaded.end())
            return it->second;
        auto* loader = new QPluginLoader(real); // kept with the plugin it holds
        if (QObject* root = loader->instance()) {
            loaded.emplace(real, root);
            return root;
        }
        *reasons << loader->errorString();
        loader->unload();
        delete loader;
    }
    if (reasons->isEmpty())
        *reasons << QStringLiteral("%1 没有找到").arg(fileName);
    return nullptr;
}

} // namespace orvalo
