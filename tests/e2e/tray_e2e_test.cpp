// MainWindow, the tray icon, the tray menu and F9, with a window manager and
// a tray host (started by ./orvalo.sh test).
#include "core/gbk.h"
#include "platform/machineid.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::e2e;

namespace {

const QString kMain = QStringLiteral("^Orvalo V7\\.5$");
const QString kMenu = QStringLiteral("^托盘菜单$");

class TrayTest : public ProgramRunTest<> {
protected:
    // A settings file of this computer, with the hide-icon option.
    void hideIconOption(const QString& value)
    {
        QFile f(m_dir.filePath("Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toGbk("[软件标识]\r\nUid=" + MachineTag(MachineId()) +
                      "\r\n[隐藏图标]\r\nOn=" + value + "\r\n"));
    }
    bool startProgram()
    {
        m_run = std::make_unique<ProgramRun>(m_dir.path());
        return m_run->start() && m_run->waitForMainWindow();
    }
    void TearDown() override
    {
        if (m_run) {
            EXPECT_EQ(m_run->terminate(), 0);
        }
    }
    bool mainShown() { return !visibleWindows(kMain).isEmpty(); }

    std::unique_ptr<ProgramRun> m_run;
};

TEST_F(TrayTest, IconAtStartAndF9HidesAndShows)
{
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitForTrayIcon(true)) << "no tray icon";
    sendKey("F9");
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_TRUE(waitForTrayIcon(true));
    sendKey("F9");
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
}

TEST_F(TrayTest, HiddenIconOptionRemovesTheIconWhileHidden)
{
    hideIconOption(QStringLiteral("是"));
    ASSERT_TRUE(startProgram());
    EXPECT_TRUE(waitForTrayIcon(false, 1500)); // absent at start
    EXPECT_FALSE(trayIconRect().isValid());
    sendKey("F9");
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_FALSE(trayIconRect().isValid());
    sendKey("F9");
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
    EXPECT_TRUE(waitForTrayIcon(true)); // back with the window
    sendKey("F9");
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_TRUE(waitForTrayIcon(false)); // and gone again
}

TEST_F(TrayTest, MinimisingHidesTheWindowAndKeepsTheIcon)
{
    hideIconOption(QStringLiteral("是"));
    ASSERT_TRUE(startProgram());
    sendKey("F9");
    sendKey("F9"); // shown again, now with its icon
    ASSERT_TRUE(m_run->waitForMainWindow(5000));
    ASSERT_TRUE(waitForTrayIcon(true));
    const QString window = waitForWindow(kMain);
    QProcess::execute("xdotool", {"windowminimize", window});
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_TRUE(waitForTrayIcon(true, 1500));
    EXPECT_TRUE(trayIconRect().isValid());
    // F9 brings a minimised window back.
    sendKey("F9");
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
}

TEST_F(TrayTest, LeftClickShowsAndNeverHides)
{
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitForTrayIcon(true));
    const QPoint icon = trayIconRect().center();
    clickAt(icon, 1); // shown: stays shown
    QThread::msleep(500);
    EXPECT_TRUE(mainShown());
    sendKey("F9");
    ASSERT_TRUE(waitForNoWindow(kMain));
    clickAt(icon, 1);
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
}

TEST_F(TrayTest, RightClickOpensTheMenuAndItsExitEndsTheProgram)
{
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitForTrayIcon(true));
    clickAt(trayIconRect().center(), 3);
    const QString menu = waitForWindow(kMenu, 5000);
    ASSERT_FALSE(menu.isEmpty());
    ASSERT_TRUE(chooseInMenu(kMenu, "Up Return")); // the last item: 注销退出
    // One exit in five offers a desktop shortcut; answer No when it does.
    answerWindow("^温馨提示：$", "n", 3000); // the No button's key
    EXPECT_EQ(m_run->waitForExit(), 0);
    m_run.reset();
    EXPECT_TRUE(waitForTrayIcon(false));
}

} // namespace

namespace {

TEST_F(TrayTest, SecondCopyBringsBackTheWindowFromTheTray)
{
    ASSERT_TRUE(startProgram());
    sendKey("F9");
    ASSERT_TRUE(waitForNoWindow(kMain));
    ProgramRun second(m_dir.path());
    ASSERT_TRUE(second.start());
    // The running copy is asked directly: no question, no key pressed.
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
    EXPECT_TRUE(waitForTrayIcon(true));
    EXPECT_TRUE(visibleWindows("^温馨提示：$").isEmpty());
}

} // namespace

namespace {

// MainWindow's caption (380 wide): main menu, minimise and close buttons,
// laid out from the right; their centres in window coordinates.
const QPoint kMenuButton(301, 10);
const QPoint kMinimiseButton(328, 10);

void clickInWindow(const QString& window, const QPoint& at)
{
    QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                  QString::number(at.y()), "click", "1"});
}

TEST_F(TrayTest, CaptionMenuButtonOpensTheTrayMenu)
{
    ASSERT_TRUE(startProgram());
    clickInWindow(waitForWindow(kMain), kMenuButton);
    const QString menu = waitForWindow(kMenu, 5000);
    ASSERT_FALSE(menu.isEmpty());
    ASSERT_TRUE(chooseInMenu(kMenu, "Down Return")); // the first item: 显示隐藏
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_TRUE(waitForTrayIcon(true));
}

TEST_F(TrayTest, CaptionMinimiseGoesToTheTray)
{
    hideIconOption(QStringLiteral("是"));
    ASSERT_TRUE(startProgram());
    sendKey("F9");
    sendKey("F9"); // shown again, now with its icon
    ASSERT_TRUE(m_run->waitForMainWindow(5000));
    clickInWindow(waitForWindow(kMain), kMinimiseButton);
    EXPECT_TRUE(waitForNoWindow(kMain));
    EXPECT_TRUE(waitForTrayIcon(true, 1500));
    EXPECT_TRUE(trayIconRect().isValid()); // kept, whatever the hide-icon option
    sendKey("F9");
    EXPECT_TRUE(m_run->waitForMainWindow(5000));
}

} // namespace
