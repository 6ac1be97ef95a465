// Quitting while the capture window cannot start a recording: a camera that
// never answers (the start retries) and a run directory the user may not
// write to (the start fails and says so). Either way the program ends at
// once with exit code 0, and its memory stays flat while it retries.
#include "programrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace orvalo::e2e;

namespace {

const QString kMain = QStringLiteral("^Orvalo V7\\.5$");
const QString kCapture = QStringLiteral("^拍照录像");
const QString kMenu = QStringLiteral("^托盘菜单$");
const QString kTip = QStringLiteral("^温馨提示：$");

// Places in the running windows: MainWindow's first launcher item; the
// capture window's (729 x 465) command column starts at (549, 32), with
// "打开" at (8, 56) and "开始录像" at (8, 208), 72 x 24 each.
const QPoint kLauncherItem1(22 + 40, 50 + 40);
const QPoint kOpenButton(549 + 8 + 36, 32 + 56 + 12);
const QPoint kRecordButton(549 + 8 + 36, 32 + 208 + 12);

void clickInWindow(const QString& window, const QPoint& at)
{
    QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                  QString::number(at.y()), "click", "1"});
}

// Chooses 注销退出 in the tray menu, then waits for the end; the desktop
// shortcut offer (one exit in five) is answered No and its time not counted.
// The milliseconds from the last user action to the end, or -1.
qint64 quitFromTray(ProgramRun& run, int* exitCode)
{
    clickAt(trayIconRect().center(), 3);
    if (waitForWindow(kMenu, 5000).isEmpty())
        return -1;
    if (!chooseInMenu(kMenu, "Up Return")) // the last item: 注销退出
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const int code = run.waitForExit(100);
        if (code != -1) {
            *exitCode = code;
            return clock.elapsed();
        }
        if (!visibleWindows(kTip).isEmpty()) {
            answerWindow(kTip, "n", 1000);
            clock.restart();
        }
    }
    return -1;
}

class QuitDuringRecordingStart : public ProgramRunTest<> {
protected:
    // Opens the capture window and its camera, then presses 开始录像.
    void startRecording(ProgramRun& run)
    {
        ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
        ASSERT_TRUE(waitForTrayIcon(true));
        clickInWindow(waitForWindow(kMain), kLauncherItem1);
        const QString capture = waitForWindow(kCapture);
        ASSERT_FALSE(capture.isEmpty());
        clickInWindow(capture, kOpenButton);
        QThread::msleep(1500); // the controls are enabled once the preview starts
        clickInWindow(capture, kRecordButton);
    }
};

// A network camera that takes the connection and never sends a picture:
// the window opens it, and 开始录像 waits for it, trying again and again.
TEST_F(QuitDuringRecordingStart, SilentNetworkCameraRetriesUntilQuit)
{
    QTcpServer silent; // its backlog accepts; nothing ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    silent.pauseAccepting();
    ProgramRun run(m_dir.path(),
                   {"--source", QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort())});
    ASSERT_TRUE(run.start());
    startRecording(run);
    // It keeps retrying (every 1.5 s) without growing.
    QThread::msleep(1000);
    const qint64 before = run.residentKiB();
    QThread::msleep(4000);
    const qint64 after = run.residentKiB();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 20 * 1024) << before << " KiB, then " << after << " KiB";
    int exitCode = -1;
    const qint64 ms = quitFromTray(run, &exitCode);
    ASSERT_GE(ms, 0) << "the program did not end";
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(QuitDuringRecordingStart, ReadOnlyRunDirectorySaysWhyAndQuits)
{
    const QString nobody = "65534";
    if (QProcess::execute("setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                      "test", "-x", programPath()}) != 0)
        GTEST_SKIP() << "the program is not reachable for an unprivileged user here";
    const QString dir = m_dir.filePath("readonly");
    ASSERT_TRUE(QDir().mkpath(dir + "/Video"));
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                          QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(dir + "/Video", readOnly));
    ASSERT_TRUE(QFile::setPermissions(dir, readOnly));
    qputenv("ORVALO_SOURCES", "test:size=320x240");
    ProgramRun run(dir);
    qunsetenv("ORVALO_SOURCES");
    ASSERT_TRUE(run.start(nobody));
    startRecording(run);
    // The start fails at once and says why.
    EXPECT_TRUE(answerWindow(QStringLiteral("^提示$"), "Return", 10000))
        << "no message about the failed recording";
    int exitCode = -1;
    const qint64 ms = quitFromTray(run, &exitCode);
    ASSERT_GE(ms, 0) << "the program did not end";
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(QDir(dir + "/Video").entryList(QDir::Files).isEmpty());
}

} // namespace
