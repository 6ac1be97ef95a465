#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace orvalo {

QString desktopFolder()
{
    QProcess query;
    query.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
    QString folder;
    if (query.waitForFinished(2000) && query.exitStatus() == QProcess::NormalExit &&
        query.exitCode() == 0)
        folder = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (folder.isEmpty() || !folder.startsWith('/'))
        folder = QDir::homePath() + QStringLiteral("/Desktop");
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString quoteExecArgument(const QString& argument)
{
    // Inside double quotes the characters " ` $ \ are escaped with a
    // backslash; the desktop file's own string rules then double every
    // backslash.
    QString quoted;
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return '"' + quoted + '"';
}

QString desktopEntryText(const QString& name, const QString& program,
                         const QStringList& arguments, const QString& workingDirectory,
                         const QString& icon)
{
    QString exec = quoteExecArgument(program);
    for (const QString& argument : arguments)
        exec += ' ' + quoteExecArgument(argument);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + name + '\n';
    text += QStringLiteral("Exec=") + exec + '\n';
    text += QStringLiteral("Path=") + workingDirectory + '\n';
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + icon + '\n';
    text += QStringLiteral("Terminal=false\nCategories=AudioVideo;Video;Recorder;\n");
    return text;
}

bool writeDesktopEntry(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                           QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

} // namespace orvalo
