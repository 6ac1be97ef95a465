// The codec offer: the question, and the installer written afresh to a
// private temporary folder each time, never taken from the run directory.
#include "capturewindow/windowtesting.h"
#include "core/appstate.h"
#include "deviceui/codecoffer.h"
#include "support/filemode.h"
#include "support/testwaits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

// The run directory and the temporary folder (TMPDIR) each get a folder of
// their own; both are put back afterwards.
class CodecOfferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("run"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("tmp"));
        m_savedRunDirectory = appState().runDirectory;
        appState().runDirectory = m_dir.filePath("run");
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_dir.filePath("tmp").toUtf8());
    }
    void TearDown() override
    {
        appState().runDirectory = m_savedRunDirectory;
        if (m_savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }
    QStringList tmpEntries() const
    {
        return QDir(m_dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_savedRunDirectory;
    QByteArray m_savedTmp;
};

TEST_F(CodecOfferTest, NoWritesNothing)
{
    auto seen = answerNextBox(QMessageBox::No);
    EXPECT_FALSE(offerCodecInstaller(nullptr));
    EXPECT_TRUE(seen->answered);
    EXPECT_EQ(seen->caption, QStringLiteral("温馨提示："));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("<wmv9VCM>，录像时文件可能很大，")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("\n\n解码器安装成功后")));
    EXPECT_TRUE(tmpEntries().isEmpty());
    EXPECT_TRUE(QDir(m_dir.filePath("run")).isEmpty());
}

// Each call writes a new private copy: owner-only folder and file, in the
// temporary folder asked for, with exactly the script's text.
TEST_F(CodecOfferTest, InstallerIsWrittenFreshAndPrivate)
{
    const QString parent = m_dir.filePath("tmp");
    const QString first = writeCodecInstaller(parent);
    const QString second = writeCodecInstaller(parent);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), "wmv9VCMsetup.sh");
        EXPECT_EQ(QFileInfo(info.path()).path(), parent) << path.toStdString();
        EXPECT_EQ(modeOf(path), 0700) << path.toStdString();
        EXPECT_EQ(modeOf(info.path()), 0700) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), codecInstallerScript());
    }
    EXPECT_TRUE(codecInstallerScript().contains("apt-get install"));
    EXPECT_FALSE(codecInstallerScript().contains("http"));
    // The default place is the system's temporary folder (TMPDIR here).
    const QString third = writeCodecInstaller();
    EXPECT_EQ(QFileInfo(QFileInfo(third).path()).path(), parent);
    for (const QString& path : {first, second, third})
        removeCodecInstaller(path);
    EXPECT_TRUE(tmpEntries().isEmpty());
    EXPECT_TRUE(QDir(m_dir.filePath("run")).isEmpty());
}

TEST_F(CodecOfferTest, UnwritableTemporaryFolderLeavesNothing)
{
    EXPECT_TRUE(writeCodecInstaller(m_dir.filePath("missing/folder")).isEmpty());
    EXPECT_TRUE(writeCodecInstaller("/proc/self").isEmpty());
}

// Yes runs the program's own script, written afresh, even when a file of
// the installer's name waits in the run directory. The package manager
// (and pkexec for a user other than root) are stand-ins early in PATH that
// leave a mark; without a display the script runs on its own. The script
// removes itself and its folder once running.
TEST_F(CodecOfferTest, YesRunsAFreshScriptNeverOneFromTheRunDirectory)
{
    const QString planted = m_dir.filePath("run/wmv9VCMsetup.sh");
    const QString plantedMark = m_dir.filePath("planted-ran");
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho ran > '" + plantedMark.toUtf8() + "'\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    const QString bin = m_dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString aptMark = m_dir.filePath("apt-get-args");
    for (const auto& [name, body] :
         {std::pair<const char*, QByteArray>{"apt-get",
                                             "echo \"$@\" > '" + aptMark.toUtf8() + "'\n"},
          std::pair<const char*, QByteArray>{"pkexec", "exec \"$@\"\n"}}) {
        QFile stub(bin + "/" + name);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\n" + body);
        stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("PATH", bin.toUtf8() + ":" + path);
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    auto seen = answerNextBox(QMessageBox::Yes);
    const bool yes = offerCodecInstaller(nullptr, surveillanceCodecOfferText());
    qputenv("PATH", path);
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    EXPECT_TRUE(yes);
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("尊敬的用户，使用监控防盗")));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(aptMark).size() > 0; }, 10000));
    QFile args(aptMark);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "install -y libavcodec-extra\n");
    EXPECT_FALSE(QFile::exists(plantedMark));
    EXPECT_TRUE(waitUntil([&] { return tmpEntries().isEmpty(); }, 10000))
        << tmpEntries().join(' ').toStdString();
    EXPECT_EQ(QDir(m_dir.filePath("run")).entryList(QDir::Files), QStringList{"wmv9VCMsetup.sh"});
}

} // namespace
