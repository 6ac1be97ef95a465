// The capture window when something fails or changes under it: every
// failure is said (录像状态 and one message for what the user started) and
// the controls return to their stopped state; a new source keeps a
// recording going in a new file.
#include "capturewindowfixture.h"
#include "core/background.h"
#include "core/datetimetext.h"
#include "skin/thumbnaillist.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

class CaptureWindowFaults : public CaptureWindowTest {
protected:
    // A path below a plain file: no one, not even root, can make files there.
    QString unusableFolder()
    {
        QFile blocker(m_dir.filePath("blocker"));
        blocker.open(QIODevice::WriteOnly);
        return blocker.fileName() + "/folder/";
    }
    bool recordingShown()
    {
        return ui().启动开始录像->text() == QStringLiteral("停止录像");
    }
    bool stoppedShown()
    {
        return ui().启动开始录像->text() == QStringLiteral("开始录像") && ui().拍照->isEnabled();
    }
    // Waits until the recording's clock runs (the start is over).
    bool waitForElapsed()
    {
        return waitUntil(
            [&] { return ui().录像状态->text().startsWith(QStringLiteral(" 已录像")); }, 15000);
    }
    // Waits until V1 has started recording into `count` files in all.
    bool waitForFilesStarted(QSignalSpy& started, int count)
    {
        return waitUntil(
            [&] {
                int ok = 0;
                for (const QList<QVariant>& args : started)
                    ok += !args.at(0).toString().isEmpty() && !args.at(1).value<Error>().failed();
                return ok == count;
            },
            20000);
    }
    // What ffmpeg says decoding the whole file; empty when it plays clean.
    QString decodeProblems(const QString& path)
    {
        QProcess decode;
        decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
        if (!decode.waitForFinished(30000))
            return QStringLiteral("ffmpeg did not finish");
        const QString said = QString::fromLocal8Bit(decode.readAllStandardError()).trimmed();
        return decode.exitCode() != 0 && said.isEmpty() ? QStringLiteral("ffmpeg failed") : said;
    }
};

// 开始录像 into a folder where no file can be made: it fails at once (no
// retrying for ever), says why, and the controls are as before.
TEST_F(CaptureWindowFaults, UnusableVideoFolderFailsAtOnceAndSaysWhy)
{
    ASSERT_TRUE(openVideo());
    appState().videoFolder = unusableFolder();
    auto seen = answerNextBox(QMessageBox::Ok);
    clickLater(ui().启动开始录像);
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000));
    EXPECT_EQ(seen->caption, QStringLiteral("提示"));
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("录像没有成功")));
    EXPECT_TRUE(waitUntil([&] { return stoppedShown(); }, 2000));
    EXPECT_TRUE(ui().录像状态->text().startsWith(QStringLiteral("录像失败：")));
    EXPECT_FALSE(ui().V1->isCapturing());
}

// A photo that cannot be written gets no thumbnail, and the user is told
// once for the whole burst.
TEST_F(CaptureWindowFaults, UnwritablePhotosLeaveNoThumbnail)
{
    ASSERT_TRUE(openVideo());
    appState().photoFolder = unusableFolder();
    tick(ui().拍照连拍, true);
    ui().连拍张->setText("2");
    auto seen = answerNextBox(QMessageBox::Ok);
    clickLater(ui().拍照);
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("有 2 张照片没有保存")));
    EXPECT_EQ(m_window->thumbnails().itemCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return ui().拍照->isEnabled(); }, 2000));
}

// Another source chosen during a recording (dialog or list): the recording
// goes on in a new file of its own name; all files play.
TEST_F(CaptureWindowFaults, NewSourceDuringARecordingGoesOnInANewFile)
{
    ASSERT_TRUE(openVideo());
    QSignalSpy started(ui().V1, &CaptureDevice::captureStarted);
    // Pictures written since the last start; shared with the capture thread,
    // which may outlive this scope by a call.
    auto written = std::make_shared<std::atomic<int>>(0);
    ui().V1->setFrameArrived([written](std::span<const std::uint8_t>) { ++*written; });
    auto recordSome = [&](int files) {
        if (!waitForFilesStarted(started, files))
            return false;
        *written = 0;
        return waitUntil([&] { return written->load() >= 10; }, 10000);
    };
    clickLater(ui().启动开始录像);
    ASSERT_TRUE(waitForElapsed());
    ASSERT_TRUE(recordSome(1));
    answerSourceDialog(2);
    ui().画质调节->click();
    EXPECT_EQ(ui().V1->DeviceIndex(), 2);
    EXPECT_EQ(ui().组合框1->currentIndex(), 1);
    ASSERT_TRUE(recordSome(2));
    EXPECT_TRUE(recordingShown());
    // 组合框1 does the same.
    emit ui().组合框1->activated(0);
    EXPECT_EQ(ui().V1->DeviceIndex(), 1);
    ASSERT_TRUE(recordSome(3));
    EXPECT_TRUE(ui().录像状态->text().startsWith(QStringLiteral(" 已录像"))); // its clock ran on

    auto yes = answerNextBox(QMessageBox::Yes);
    ui().启动开始录像->click();
    EXPECT_TRUE(yes->answered);
    EXPECT_TRUE(stoppedShown());
    waitForBackgroundWork();
    const QStringList files = filesIn(m_videos, "*.Avi");
    ASSERT_EQ(files.size(), 3);
    for (const QString& name : files)
        EXPECT_EQ(decodeProblems(m_videos + name), QString()) << name.toStdString();
}

// Cancelling a dialog is no hardware error, and the compressor dialog works
// with any open source.
TEST_F(CaptureWindowFaults, CancelledDialogsShowNoNotice)
{
    ASSERT_TRUE(openVideo());
    answerNextDialog(-1);
    ui().画质调节->click();
    answerNextDialog(-1);
    ui().压缩设置->click();
    answerNextDialog(0);
    ui().压缩设置->click();
    EXPECT_FALSE(messageBoxShown());
    EXPECT_EQ(ui().V1->DeviceIndex(), 1);
}

// A capture that ends by itself (the disk filled up) puts the controls back
// and says why.
TEST_F(CaptureWindowFaults, CaptureEndingByItselfResetsTheControls)
{
    ASSERT_TRUE(openVideo());
    clickLater(ui().启动开始录像);
    ASSERT_TRUE(waitForElapsed());
    auto seen = answerNextBox(QMessageBox::Ok);
    emit ui().V1->captureEnded({ErrorCode::DiskFull, QStringLiteral("磁盘空间不足，录像已停止")});
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 5000));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("磁盘空间不足")));
    EXPECT_TRUE(stoppedShown());
    EXPECT_TRUE(ui().录像状态->text().contains(QStringLiteral("磁盘空间不足")));
}

// A camera that refuses: the window never enables recording on it, and
// says why in 录像状态 (V1 draws the reason over the picture too).
TEST_F(CaptureWindowFaults, RefusingCameraIsShown)
{
    qputenv("ORVALO_SOURCES", "http://127.0.0.1:9/none.mjpg");
    ui().打开视频->click();
    EXPECT_TRUE(waitUntil(
        [&] { return ui().录像状态->text().startsWith(QStringLiteral("无信号：")); }, 10000));
    EXPECT_TRUE(ui().录像状态->text().contains(QStringLiteral("正在重新连接")));
}

// A camera that accepts and never sends: recording waits for it, saying
// why, and can be called off without a question.
TEST_F(CaptureWindowFaults, SilentCameraMakesARecordingWaitAndSayWhy)
{
    QTcpServer silent; // listens and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    silent.pauseAccepting();
    qputenv("ORVALO_SOURCES",
            QStringLiteral("http://127.0.0.1:%1/cam.mjpg").arg(silent.serverPort()).toUtf8());
    ui().打开视频->click();
    ASSERT_TRUE(waitUntil([&] { return ui().启动开始录像->isEnabled(); }, 15000));
    // The start waits inside its handler; a timer, running in that wait,
    // sees what it says and calls it off the way a user would.
    QString waiting;
    bool shownAsRecording = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!ui().录像状态->text().startsWith(QStringLiteral("等待视频源：")))
            return;
        user.stop();
        waiting = ui().录像状态->text();
        shownAsRecording = recordingShown();
        ui().启动开始录像->click(); // calls the start off
    });
    user.start(20);
    ui().启动开始录像->click(); // returns once the start is called off
    EXPECT_FALSE(waiting.isEmpty());
    EXPECT_TRUE(shownAsRecording);
    EXPECT_TRUE(stoppedShown());
    EXPECT_EQ(ui().录像状态->text(), QStringLiteral("录像已取消"));
    EXPECT_FALSE(messageBoxShown());
    EXPECT_TRUE(filesIn(m_videos, "*.Avi").isEmpty());
}

} // namespace
