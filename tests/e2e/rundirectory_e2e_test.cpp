// Where a started program writes: never into the folder it was started from
// (unless that folder is marked portable), always into the user's data folder.
#include "programrun.h"
#include "support/filemode.h"
#include "support/testwaits.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvalo::e2e;

namespace {

using orvalo::test::modeOf;
using orvalo::test::waitUntil;

// Every entry below `folder` with its type, size, mode and change time.
QStringList listing(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        lstat(QFile::encodeName(path).constData(), &st);
        lines << QStringLiteral("%1 %2 %3 %4.%5")
                     .arg(QDir(folder).relativeFilePath(path))
                     .arg(st.st_mode, 0, 8)
                     .arg(qint64(st.st_size))
                     .arg(qint64(st.st_mtim.tv_sec))
                     .arg(qint64(st.st_mtim.tv_nsec));
    }
    struct stat st {};
    lstat(QFile::encodeName(folder).constData(), &st);
    lines << QStringLiteral(". %1 %2.%3")
                 .arg(st.st_mode, 0, 8)
                 .arg(qint64(st.st_mtim.tv_sec))
                 .arg(qint64(st.st_mtim.tv_nsec));
    lines.sort();
    return lines;
}

// A copy of the build in a folder of its own (root's, when the tests run as
// root), started without --home, offline, and ended the way a session ends
// it: the folder's listing is what it was, and the settings, photo and video
// folders are in the user's private data folder.
TEST(RunDirectoryE2E, CopyOfTheBuildWritesNothingBesideItself)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X server or xdotool";
    QTemporaryDir installed;
    QTemporaryDir scratch;
    ASSERT_TRUE(installed.isValid() && scratch.isValid());
    const QString program = installed.filePath("orvalo");
    ASSERT_TRUE(QFile::copy(programPath(), program));
    ASSERT_EQ(chmod(QFile::encodeName(program).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(installed.path()).constData(), 0755), 0);
    const std::string before = listing(installed.path()).join('\n').toStdString();

    ProgramRun run(scratch.path(), {"--offline"});
    run.setProgram(program);
    run.omitHomeOption();
    run.setEnvironment("XDG_DATA_HOME", scratch.filePath("data"));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
    const QString data = scratch.filePath("data/Orvalo");
    // The settings are saved once the window is painted.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(data + "/Config.ini").isFile(); }, 10000))
        << run.output().toStdString();
    EXPECT_TRUE(QFileInfo(data + "/Photo").isDir());
    EXPECT_TRUE(QFileInfo(data + "/Video").isDir());
    EXPECT_EQ(run.terminate(), 0) << run.output().toStdString();

    EXPECT_EQ(listing(installed.path()).join('\n').toStdString(), before);
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(scratch.filePath("data")), 0700);
}

} // namespace
