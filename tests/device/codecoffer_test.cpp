// The codec offer: the question, the installer written only when missing,
// and an existing installer started as it is.
#include "device/codecoffer.h"
#include "core/appstate.h"
#include "capturewindow/windowtesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

class CodecOfferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedRunDirectory = appState().runDirectory;
        appState().runDirectory = m_dir.path();
    }
    void TearDown() override { appState().runDirectory = m_savedRunDirectory; }

    QTemporaryDir m_dir;
    QString m_savedRunDirectory;
};

TEST_F(CodecOfferTest, NoWritesNothing)
{
    auto seen = answerNextBox(QMessageBox::No);
    EXPECT_FALSE(offerCodecInstaller(nullptr));
    EXPECT_TRUE(seen->answered);
    EXPECT_EQ(seen->caption, QStringLiteral("温馨提示："));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("<wmv9VCM>，录像时文件可能很大，")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("\n\n解码器安装成功后")));
    EXPECT_FALSE(QFile::exists(codecInstallerPath()));
}

TEST_F(CodecOfferTest, MissingInstallerIsWrittenExecutable)
{
    const QString path = codecInstallerPath();
    EXPECT_EQ(path, m_dir.path() + "/wmv9VCMsetup.sh");
    ASSERT_TRUE(writeCodecInstaller(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), codecInstallerScript());
    EXPECT_TRUE(file.permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(codecInstallerScript().contains("apt-get install"));
    EXPECT_FALSE(codecInstallerScript().contains("http"));
}

// Yes with a file already in place: that file runs, unchanged. It is a
// harmless stand-in that leaves a mark; without a display it runs on its own.
TEST_F(CodecOfferTest, YesStartsExistingInstallerUnchanged)
{
    const QString mark = m_dir.filePath("ran");
    const QByteArray standIn = "#!/bin/sh\necho ok > '" + mark.toUtf8() + "'\n";
    {
        QFile file(codecInstallerPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(standIn);
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    auto seen = answerNextBox(QMessageBox::Yes);
    const bool yes = offerCodecInstaller(nullptr, surveillanceCodecOfferText());
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    EXPECT_TRUE(yes);
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("尊敬的用户，使用监控防盗")));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(mark); }, 5000));
    QFile file(codecInstallerPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), standIn);
}

} // namespace
