#include "platform/trustedprogram.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

enum class Place { Program, OwnFolder, FolderAbove };

// Empty when `path` passes the rule for its place, otherwise the reason.
QString placeProblem(const QString& path, Place place)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (lstat(native.constData(), &st) != 0)
        return QStringLiteral("%1 不存在").arg(path);
    if (place == Place::Program ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 不是%2")
            .arg(path,
                 place == Place::Program ? QStringLiteral("普通文件") : QStringLiteral("文件夹"));
    if (st.st_uid != 0)
        return QStringLiteral("%1 不属于 root").arg(path);
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite && !(place == Place::FolderAbove && (st.st_mode & S_ISVTX)))
        return QStringLiteral("%1 可被其他用户写入").arg(path);
    if (place != Place::FolderAbove && geteuid() != 0 && access(native.constData(), W_OK) == 0)
        return QStringLiteral("%1 可被当前用户写入").arg(path);
    return {};
}

// Checks the folder `dir` as the program's own and every folder above it.
QString folderChainProblem(QString dir)
{
    Place place = Place::OwnFolder;
    for (;;) {
        const QString problem = placeProblem(dir, place);
        if (!problem.isEmpty())
            return problem;
        if (dir == QStringLiteral("/"))
            return {};
        dir = QFileInfo(dir).path();
        place = Place::FolderAbove;
    }
}

} // namespace

QString untrustedProgramReason(const QString& path)
{
    const QFileInfo given(path);
    if (!given.isAbsolute())
        return QStringLiteral("%1 不是绝对路径").arg(path);
    const QString real = given.canonicalFilePath();
    if (real.isEmpty())
        return QStringLiteral("%1 不存在").arg(path);
    QString problem = placeProblem(real, Place::Program);
    if (problem.isEmpty())
        problem = folderChainProblem(QFileInfo(real).path());
    const QString linkFolder = QFileInfo(given.absolutePath()).canonicalFilePath();
    if (problem.isEmpty() && !linkFolder.isEmpty() && linkFolder != QFileInfo(real).path())
        problem = folderChainProblem(linkFolder);
    if (problem.isEmpty() && access(QFile::encodeName(real).constData(), X_OK) != 0)
        problem = QStringLiteral("%1 不可执行").arg(real);
    return problem;
}

} // namespace orvalo
