// The program as its Debian package installs it: started the way the
// desktop entry starts it, with a fresh home, it shows its main window and
// keeps its files in the user's data folder. `./orvalo.sh test` installs the
// package it built when it runs as root and says so with
// ORVALO_EXPECT_INSTALLED=1; elsewhere the test skips when none is installed.
#include "platform/pluginfile.h"
#include "platform/soundfileplayer.h"
#include "programrun.h"
#include "support/testwaits.h"

#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo::e2e;

namespace {

const QString kDesktopEntry = QStringLiteral("/usr/share/applications/org.orvalo.Orvalo.desktop");

QString versionOf(const QString& program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The program the desktop entry's Exec line names, found the way a
// launcher finds it (through PATH).
QString desktopEntryProgram()
{
    QFile file(kDesktopEntry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QStandardPaths::findExecutable(
                QString::fromUtf8(line.mid(5)).section(QLatin1Char(' '), 0, 0));
    }
    return {};
}

TEST(InstalledProgram, StartsFromItsDesktopEntryWithItsFilesInTheHome)
{
    if (!QFileInfo::exists(kDesktopEntry)) {
        if (qEnvironmentVariable("ORVALO_EXPECT_INSTALLED") == QLatin1String("1"))
            FAIL() << "the package was to be installed, but its desktop entry is missing";
        GTEST_SKIP() << "the package is not installed";
    }
    if (!haveDisplay())
        GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
    const QString program = desktopEntryProgram();
    ASSERT_EQ(program, QStringLiteral("/usr/bin/orvalo"));
    // The installed program is the one this tree builds.
    ASSERT_EQ(versionOf(program), versionOf(programPath()));
    for (const char* size : {"16x16", "48x48", "256x256"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/%1/apps/orvalo.png")
                                          .arg(QLatin1String(size))));
    // The plugins are where the installed program looks for them, may be
    // loaded, and the sound-file player loads.
    for (const char* name : {"orvalo-webview.so", "orvalo-soundfile.so"}) {
        QStringList found;
        for (const QString& path :
             orvalo::pluginCandidates(QStringLiteral("/usr/bin"), QLatin1String(name)))
            if (QFileInfo::exists(path))
                found << path;
        ASSERT_FALSE(found.isEmpty()) << name;
        EXPECT_TRUE(found.first().startsWith(QStringLiteral("/usr/lib/"))) << name;
        const QString problem = orvalo::untrustedPluginReason(found.first());
        EXPECT_TRUE(problem.isEmpty()) << name << problem.toStdString();
        if (QLatin1String(name) == QLatin1String(orvalo::kSoundFilePluginName)) {
            QPluginLoader loader(found.first());
            EXPECT_NE(qobject_cast<orvalo::SoundFilePlayerFactory*>(loader.instance()), nullptr)
                << loader.errorString().toStdString();
        }
    }

    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ProgramRun run(scratch.path());
    run.setProgram(program);
    run.omitHomeOption();
    run.setEnvironment(QStringLiteral("XDG_DATA_HOME"), QString());
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
    const QString data = scratch.filePath(QStringLiteral("user/.local/share/Orvalo"));
    // The settings are saved once the window is painted.
    EXPECT_TRUE(orvalo::test::waitUntil(
        [&] { return QFileInfo(data + QStringLiteral("/Config.ini")).isFile(); }, 10000))
        << run.output().toStdString();
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/Photo")).isDir());
    EXPECT_EQ(run.terminate(), 0) << run.output().toStdString();
    // Nothing is kept beside the installed binary.
    for (const char* name : {"Config.ini", "Photo", "Video", "portable"})
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/") + QLatin1String(name))) << name;
}

} // namespace
