// The launcher strip of the running program opens the function windows.
#include "programrun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo::e2e;

namespace {

// Centres of launcher items 1 and 2 in MainWindow: the strip sits at
// (22, 50) and its 80 x 80 cells are 85 apart.
const QPoint kItem1(22 + 40, 50 + 40);
const QPoint kItem2(22 + 85 + 40, 50 + 40);

void clickInWindow(const QString& window, const QPoint& at)
{
    QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                  QString::number(at.y()), "click", "1"});
}

TEST(Launcher, CaptureAndSurveillanceOpenBesideMainWindow)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
    QTemporaryDir dir;
    qputenv("ORVALO_SOURCES", "test:");
    ProgramRun run(dir.path());
    qunsetenv("ORVALO_SOURCES");
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForMainWindow());
    const QString main = waitForWindow("^Orvalo V7\\.5$");
    clickInWindow(main, kItem1);
    EXPECT_FALSE(waitForWindow("^拍照录像").isEmpty());
    // Not modal: MainWindow still takes clicks and opens the next window.
    clickInWindow(main, kItem2);
    EXPECT_FALSE(waitForWindow("^监控防盗").isEmpty());
    EXPECT_FALSE(visibleWindows("^拍照录像").isEmpty());
    EXPECT_EQ(run.terminate(), 0);
}

} // namespace
