// Surveillance lines when something fails or changes: a store that cannot
// be made, a new source during a recording, and the pane's frame after an
// alarm's flash.
#include "storecheck.h"
#include "windowtesting.h"

#include "core/background.h"
#include "core/inifile.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const char kSources[] = "test:size=320x240:rate=15;test:smptebars:size=320x240:rate=15";

class LineFaults : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ORVALO_SOURCES", kSources); }
    ScratchHome m_home;
};

// The user starts a line whose folder cannot take a store: one message,
// no recording shown, and the line's pane says why.
TEST_F(LineFaults, StoreThatCannotBeMadeStopsTheLine)
{
    QFile blocker(m_home.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    iniWrite(appState().settingsPath, "存储路径", "Video", blocker.fileName() + "/Video");
    SurveillanceWindow window;
    addLine(window, 1);
    ASSERT_TRUE(waitForPicture(window, 1));
    auto seen = answerNextBox(QMessageBox::Ok);
    window.ui().录像按钮->click();
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000));
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("第 1 路录像没有开始")));
    EXPECT_EQ(window.RecordSeconds(1), 0);
    EXPECT_TRUE(window.ui().recordingMarks[0]->isHidden());
    EXPECT_TRUE(window.ui().clocks[0]->isHidden());
    EXPECT_FALSE(window.ui().notices[0]->isHidden());
    EXPECT_TRUE(window.ui().notices[0]->text().startsWith(QStringLiteral("录像已停止：")));
    EXPECT_EQ(window.ui().录像按钮->text(), QStringLiteral("开始录像(1)"));
    EXPECT_FALSE(window.ui().devices[0]->isCapturing());
    // A later start that works clears the notice.
    iniWrite(appState().settingsPath, "存储路径", "Video", m_home.video());
    window.ui().录像按钮->click();
    EXPECT_TRUE(window.ui().notices[0]->isHidden());
    EXPECT_TRUE(waitUntil([&] { return window.lineStore(1).LastStoredAt() > 0; }, 10000));
}

// A new source in the line's source dialog: the recording goes on into a
// new store, and both stores read back whole.
TEST_F(LineFaults, NewSourceGoesOnInANewStore)
{
    SurveillanceWindow window;
    addLine(window, 1);
    ASSERT_TRUE(waitForPicture(window, 1));
    window.ui().录像按钮->click();
    ASSERT_TRUE(waitUntil([&] { return window.lineStore(1).LastStoredAt() > 0; }, 10000));
    const QString first = window.lineStore(1).storePath();
    ASSERT_FALSE(first.isEmpty());
    waitFor(1000); // some records

    ASSERT_TRUE(answerDialogOf(2, [&] { window.ui().视频输入->click(); }));
    EXPECT_EQ(window.ui().devices[0]->DeviceIndex(), 2);
    EXPECT_TRUE(window.recorder(1).recording());
    ASSERT_TRUE(waitUntil([&] { return window.lineStore(1).storePath() != first; }, 10000));
    const std::int64_t switched = window.lineStore(1).now();
    // Records come again, from the new source, into the new store (the tick
    // restarts the capture once the source delivers).
    ASSERT_TRUE(
        waitUntil([&] { return window.lineStore(1).LastStoredAt() > switched + 1000; }, 15000));
    window.ui().录像按钮->click(); // stop
    waitForBackgroundWork();
    ASSERT_EQ(m_home.stores().size(), 2u);
    for (const QString& name : m_home.stores()) {
        const StoreReport r = checkStore(m_home.video() + "/" + name);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_GT(r.records, 0) << name.toStdString();
        EXPECT_EQ(r.undecodable, 0) << name.toStdString();
        EXPECT_TRUE(r.firstDecodesAlone) << name.toStdString();
    }
}

// After an alarm's flash the selected line's red frame is back. A still,
// bright picture alarms on its second check.
TEST_F(LineFaults, FlashEndsWithTheSelectionShown)
{
    SurveillanceWindow window;
    addLine(window, 2); // smptebars
    ASSERT_TRUE(waitForPicture(window, 1));
    QSignalSpy alarms(&window, &SurveillanceWindow::alarmRaised);
    window.ui().报警按钮->click();
    ASSERT_TRUE(waitUntil([&] { return alarms.count() > 0; }, 10000));
    // Flashing now; then the pass ends and its last paint has run.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !window.passRunning() &&
                   window.ui().panes[0]->lineColour() == LinePane::selectedColour();
        },
        5000));
    window.ui().报警按钮->click();
}

} // namespace
