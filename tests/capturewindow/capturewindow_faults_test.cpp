// The capture window when something fails or changes under it: every
// failure is said (录像状态 and one message for what the user started) and
// the controls return to their stopped state; a new source keeps a
// recording going in a new file.
#include "capturewindowfixture.h"
#include "core/background.h"
#include "core/datetimetext.h"
#include "skin/thumbnaillist.h"
#include "support/dialogwaits.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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
    bool recordingShown() { return ui().启动开始录像->text() == QStringLiteral("停止录像"); }
    // Stopped: "开始录像", and 拍照 works exactly when the source gives pictures.
    bool stoppedShown()
    {
        return ui().启动开始录像->text() == QStringLiteral("开始录像") &&
               ui().拍照->isEnabled() ==
                   (ui().V1->sourceState() == CaptureDevice::SourceState::Running);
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
    tick(ui().拍照音, false); // quiet beside the shutter sound test
    tick(ui().拍照连拍, true);
    ui().连拍张->setText("2");
    auto seen = answerNextBox(QMessageBox::Ok);
    clickLater(ui().拍照);
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("有 2 张照片没有保存")));
    EXPECT_EQ(m_window->thumbnails().itemCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return ui().拍照->isEnabled(); }, 2000));
    // The failure stays in the status line, whole or cut with "…", and no
    // label shows more text than it has room for.
    EXPECT_TRUE(ui().录像状态->toolTip().startsWith(QStringLiteral("拍照失败")));
    for (const QLabel* label : {ui().录像状态, ui().透8}) {
        if (label->text().isEmpty())
            continue;
        const QRect needed = label->fontMetrics().boundingRect(
            label->rect(), Qt::TextWordWrap | label->alignment(), label->text());
        EXPECT_TRUE(label->rect().contains(needed))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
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
    ASSERT_TRUE(answerDialogOf(2, [&] { ui().画质调节->click(); }));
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
    EXPECT_TRUE(waitUntil([&] { return yes->answered; }, 30000));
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
    ASSERT_TRUE(answerDialogOf(-1, [&] { ui().画质调节->click(); }));
    ASSERT_TRUE(answerDialogOf(-1, [&] { ui().压缩设置->click(); }));
    ASSERT_TRUE(answerDialogOf(0, [&] { ui().压缩设置->click(); }));
    waitFor(200); // a notice would be opened by now
    EXPECT_FALSE(messageBoxShown());
    EXPECT_EQ(ui().V1->DeviceIndex(), 1);
}

// The device dialogs open over the window and their buttons come back at
// once; closing the window while one is open takes the dialog with it, and
// nothing of the window runs afterwards.
TEST_F(CaptureWindowFaults, ClosingWithADeviceDialogOpenEndsCleanly)
{
    const char* buttons[] = {"画质调节", "压缩设置"};
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        if (!m_window) {
            m_window = new CaptureWindow(nullptr);
            m_window->show();
        }
        ASSERT_TRUE(openVideo());
        auto* button = m_window->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr);
        QPointer<QDialog> dialog = opensDialogAndReturns([&] { button->click(); });
        ASSERT_FALSE(dialog.isNull()) << "the press came back only once its dialog was answered";
        EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
        m_window->close();
        EXPECT_TRUE(waitUntil([&] { return m_window.isNull() && dialog.isNull(); }, 10000));
        waitFor(300);
        EXPECT_FALSE(messageBoxShown());
        EXPECT_EQ(openDialog(), nullptr);
    }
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
    // The whole text, which the two lines of 录像状态 may cut, is its tool tip.
    EXPECT_TRUE(ui().录像状态->toolTip().startsWith(QStringLiteral("无信号：")));
    EXPECT_TRUE(ui().录像状态->toolTip().contains(QStringLiteral("正在重新连接")));
    EXPECT_FALSE(ui().拍照->isEnabled()); // no picture to take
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
    // The press returns at once while the start waits for its source and
    // tries again from the event loop; the user reads what it says and
    // calls it off.
    const int level = QThread::currentThread()->loopLevel();
    int levelWhileWaiting = -1;
    QString waiting;
    QString caption;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!ui().录像状态->text().startsWith(QStringLiteral("等待视频源：")))
            return;
        user.stop();
        levelWhileWaiting = QThread::currentThread()->loopLevel();
        waiting = ui().录像状态->text();
        caption = ui().启动开始录像->text();
        ui().启动开始录像->click(); // calls the start off
    });
    user.start(20);
    ui().启动开始录像->click();
    ASSERT_TRUE(waitUntil([&] { return !waiting.isEmpty(); }, 15000));
    EXPECT_EQ(levelWhileWaiting, level); // no loop of the handler runs beneath
    EXPECT_FALSE(waiting.isEmpty());
    // Nothing is written while it waits: the button offers to call it off,
    // not to stop a recording.
    EXPECT_EQ(caption, QStringLiteral("取消录像"));
    EXPECT_TRUE(stoppedShown());
    EXPECT_EQ(ui().录像状态->text(), QStringLiteral("录像已取消"));
    EXPECT_FALSE(messageBoxShown());
    EXPECT_TRUE(filesIn(m_videos, "*.Avi").isEmpty());
}

// The process's file-size limit lowered for one test, the way a nearly full
// disk leaves no room for a recording (the recorder checks it before every
// picture); SIGXFSZ is ignored meanwhile, so a write past it fails instead
// of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

// No room for a recording: each press of 开始录像 says so and ends with
// "开始录像" again; the clock never runs and no file is left.
TEST_F(CaptureWindowFaults, FullDiskNeverShowsARecordingThatDoesNotRun)
{
    ASSERT_TRUE(openVideo());
    const FileSizeLimit limit(200 * 1024);
    ASSERT_TRUE(limit.set());
    for (int press = 1; press <= 2; ++press) {
        auto seen = answerNextBox(QMessageBox::Ok);
        clickLater(ui().启动开始录像);
        ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000)) << "press " << press;
        EXPECT_TRUE(seen->text.contains(QStringLiteral("磁盘空间不足")))
            << seen->text.toStdString();
        EXPECT_TRUE(waitUntil([&] { return stoppedShown(); }, 2000));
        EXPECT_TRUE(ui().录像状态->toolTip().contains(QStringLiteral("磁盘空间不足")));
        // Past the second after which a running recording's clock starts.
        EXPECT_FALSE(waitUntil(
            [&] {
                return recordingShown() ||
                       ui().录像状态->text().startsWith(QStringLiteral(" 已录像"));
            },
            2500))
            << "press " << press;
        EXPECT_FALSE(ui().V1->isCapturing());
        waitForBackgroundWork();
        EXPECT_TRUE(filesIn(m_videos, "*").isEmpty())
            << filesIn(m_videos, "*").join(' ').toStdString();
    }
}

// A network camera that does not answer listed first: the window never
// locks. The source list and the source dialog work at once, 拍照 looks
// disabled while no picture comes and the status line says why, and the
// second, working source can be chosen and used.
class DeadSourceFirst : public CaptureWindowFaults,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(DeadSourceFirst, AnotherSourceCanBeChosen)
{
    qputenv("ORVALO_SOURCES", QByteArray(GetParam()) + ";test:size=320x240");
    ui().打开视频->click();
    ASSERT_TRUE(waitUntil(
        [&] { return ui().录像状态->toolTip().startsWith(QStringLiteral("无信号：")); }, 15000));
    EXPECT_TRUE(ui().组合框1->isEnabled());
    EXPECT_TRUE(ui().画质调节->isEnabled());
    EXPECT_FALSE(ui().拍照->isEnabled()); // no picture to take
    EXPECT_EQ(ui().组合框1->count(), 2);

    ui().组合框1->setCurrentIndex(1);
    emit ui().组合框1->activated(1);
    EXPECT_EQ(ui().V1->DeviceIndex(), 2);
    ASSERT_TRUE(waitUntil([&] { return ui().拍照->isEnabled(); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return ui().录像状态->text().isEmpty(); }, 5000));
    tick(ui().拍照音, false);
    ui().拍照->click();
    EXPECT_TRUE(waitUntil([&] { return filesIn(m_photos, "*.bmp").size() == 1; }, 10000));

    // The source dialog goes back to the dead one: 拍照 is disabled again.
    EXPECT_TRUE(waitUntil([&] { return ui().拍照->isEnabled(); }, 5000));
    ASSERT_TRUE(answerDialogOf(1, [&] { ui().画质调节->click(); }));
    EXPECT_EQ(ui().V1->DeviceIndex(), 1);
    EXPECT_TRUE(waitUntil([&] { return !ui().拍照->isEnabled(); }, 15000));
    EXPECT_TRUE(ui().组合框1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Addresses, DeadSourceFirst,
                         ::testing::Values("rtsp://127.0.0.1:1/x", "http://127.0.0.1:1/"));

// 查看录像 and 查看照片 open their folder with xdg-open; when it fails (no
// file manager: exit 3) or is missing, the window says where the folder is.
// A fake xdg-open on PATH stands in for the desktop's.
struct OpenCase {
    const char* name;
    int exitCode; // of the fake xdg-open; -1: there is none
    bool told;
};

class FolderButtons : public CaptureWindowFaults, public ::testing::WithParamInterface<OpenCase> {
protected:
    void TearDown() override
    {
        qputenv("PATH", m_path);
        CaptureWindowFaults::TearDown();
    }
    const QByteArray m_path = qgetenv("PATH");
};

TEST_P(FolderButtons, FailureToOpenIsTold)
{
    const OpenCase c = GetParam();
    QTemporaryDir bin;
    const QString asked = bin.filePath("asked");
    if (c.exitCode >= 0) {
        QFile script(bin.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(asked)
                         .arg(c.exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(bin.path()));
    for (QPushButton* button : {ui().查看录像, ui().查看照片}) {
        const QString folder = button == ui().查看录像 ? m_videos : m_photos;
        QFile::remove(asked);
        auto seen = answerBox(QMessageBox::Ok); // stops looking when it goes
        button->click();                        // returns at once; xdg-open runs beside the window
        if (c.exitCode >= 0) {
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(asked); }, 10000));
            QFile said(asked);
            ASSERT_TRUE(said.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(said.readAll()), folder);
        }
        if (c.told) {
            ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000)) << c.name;
            EXPECT_EQ(seen->caption, QStringLiteral("提示"));
            EXPECT_TRUE(seen->text.contains(QStringLiteral("无法打开文件管理器")));
            EXPECT_TRUE(seen->text.contains(QDir::toNativeSeparators(folder)));
        } else {
            EXPECT_FALSE(waitUntil([&] { return seen->answered; }, 1500)) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(XdgOpen, FolderButtons,
                         ::testing::Values(OpenCase{"NoFileManager", 3, true},
                                           OpenCase{"Opened", 0, false},
                                           OpenCase{"NoXdgOpen", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
