#include "app/exitshortcut.h"

#include "app/rundirectory.h"
#include "core/appstate.h"
#include "platform/desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <random>

namespace orvalo {

namespace {

// Puts the application icon where desktops look for it and returns its name.
QString installIcon()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/icons/hicolor/256x256/apps");
    const QString path = dir + QStringLiteral("/orvalo.png");
    if (!QFile::exists(path)) {
        QDir().mkpath(dir);
        QFile::copy(QStringLiteral(":/icons/orvalo-256.png"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    }
    return QFile::exists(path) ? path : QString();
}

} // namespace

QString desktopShortcutPath() { return desktopFolder() + QStringLiteral("Orvalo.desktop"); }

int drawOneToFive()
{
    std::mt19937 random(std::random_device{}());
    return std::uniform_int_distribution<int>(1, 5)(random);
}

bool desktopShortcutOfferDue(int draw, bool launcherExists) { return !launcherExists && draw == 3; }

bool writeDesktopShortcut(const QString& path)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString runDirectory = appState().runDirectory;
    // A run directory chosen with --home must be chosen again by the launcher.
    QStringList arguments;
    if (runDirectory != defaultRunDirectory(QCoreApplication::applicationDirPath()))
        arguments << QStringLiteral("--home") << runDirectory;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeDesktopEntry(path, desktopEntryText(QStringLiteral("Orvalo"), program, arguments,
                                                    runDirectory, installIcon()));
}

} // namespace orvalo
