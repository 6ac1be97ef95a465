// Recording into frame stores over real time: segments, the rate, a killed
// process, a disk too slow for the line, and alarms heard on the sound
// server. These runs take minutes.
#include "storecheck.h"
#include "windowtesting.h"

#include "core/inifile.h"
#include "support/slowdisk/slowdisk.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

using namespace orvalo;
using namespace orvalo::test;

namespace {

void startRecording(SurveillanceWindow& window, int line)
{
    ASSERT_TRUE(waitForPicture(window, line)) << line;
    window.ui().radios[std::size_t(line - 1)]->click();
    window.ui().录像按钮->click();
    ASSERT_EQ(window.RecordSeconds(line), 1) << line;
}

void expectSoundStore(const QString& path, const QString& name)
{
    const StoreReport r = checkStore(path);
    EXPECT_TRUE(r.error.isEmpty()) << name.toStdString() << ": " << r.error.toStdString();
    EXPECT_TRUE(r.idsInOrder) << name.toStdString();
    EXPECT_EQ(r.undecodable, 0) << name.toStdString();
    EXPECT_TRUE(r.firstIsKeyFrame) << name.toStdString();
    EXPECT_TRUE(r.firstDecodesAlone) << name.toStdString();
}

TEST(SurveillanceRecording, TwoLinesAcrossSegmentsAtFiveFramesASecond)
{
    qputenv("ORVALO_SOURCES", "test:size=320x240:rate=15;test:smptebars:size=320x240:rate=15");
    ScratchHome home({{"间隔", "1"}, {"质量", "5"}});
    SurveillanceWindow window;
    ASSERT_EQ(window.SegmentSeconds(), 60);
    // Stores of 16 s: the same switch as a minute's, a quarter of the wait.
    constexpr int kSegment = 16;
    window.setSegmentSeconds(kSegment);
    addLine(window, 1);
    addLine(window, 2);
    startRecording(window, 1);
    startRecording(window, 2);
    // Past the first switch (counter kSegment -> 2) and some seconds into
    // the second store of both lines.
    ASSERT_TRUE(waitUntil([&] { return window.RecordSeconds(1) >= kSegment - 3; }, 60000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return window.RecordSeconds(1) >= 8 && window.RecordSeconds(1) < kSegment - 3 &&
                   window.RecordSeconds(2) >= 8 && window.RecordSeconds(2) < kSegment - 3;
        },
        30000));
    for (int line = 1; line <= 2; ++line) {
        window.ui().radios[std::size_t(line - 1)]->click();
        window.ui().录像按钮->click();
    }

    std::map<int, int> storesOfLine;
    for (const QString& name : home.stores()) {
        const int line = name.contains("--(1)") ? 1 : name.contains("--(2)") ? 2 : 0;
        ASSERT_NE(line, 0) << name.toStdString();
        ++storesOfLine[line];
        const StoreReport r = checkStore(QDir(home.video()).filePath(name));
        expectSoundStore(QDir(home.video()).filePath(name), name);
        EXPECT_GE(r.minGapMs, 200) << name.toStdString();
        const double seconds = double(r.spanMs + 200) / 1000.0;
        EXPECT_NEAR(double(r.records), 5 * seconds, 0.1 * 5 * seconds) << name.toStdString();
    }
    EXPECT_EQ(storesOfLine[1], 2);
    EXPECT_EQ(storesOfLine[2], 2);
}

// A disk that takes nothing for longer than the line's queue lasts (some 4 s
// at fifteen frames a second): the line records on, and its pane says how
// many frames were lost. A new recording counts afresh.
TEST(SurveillanceRecording, FramesTheDiskCannotTakeAreCountedOnThePane)
{
    if (!SlowDisk::inChild())
        return;
    qputenv("ORVALO_SOURCES", "test:size=320x240:rate=15");
    ScratchHome home({{"间隔", "1"}, {"质量", "15"}});
    iniWrite(appState().settingsPath, "存储路径", "Video", SlowDisk::folder());
    SurveillanceWindow window;
    addLine(window, 1);
    startRecording(window, 1);
    ASSERT_TRUE(waitUntil([&] { return window.lineStore(1).LastStoredAt() > 0; }, 10000));
    QLabel* notice = window.ui().notices[0];
    EXPECT_TRUE(notice->isHidden());
    ASSERT_TRUE(SlowDisk::stall());
    ASSERT_TRUE(waitUntil([&] { return window.recorder(1).droppedFrames() > 0; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !notice->isHidden(); }, 5000));
    const QRegularExpression said(QStringLiteral("^丢弃 (\\d+) 帧（磁盘太慢）$"));
    const QRegularExpressionMatch match = said.match(notice->text());
    ASSERT_TRUE(match.hasMatch()) << notice->text().toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_TRUE(window.recorder(1).recording());
    EXPECT_FALSE(window.ui().recordingMarks[0]->isHidden());
    SlowDisk::release();
    window.ui().录像按钮->click(); // stop
    EXPECT_TRUE(notice->isHidden());
    window.ui().录像按钮->click(); // a new recording
    ASSERT_TRUE(waitUntil([&] { return window.RecordSeconds(1) >= 3; }, 10000));
    EXPECT_EQ(window.recorder(1).droppedFrames(), 0u);
    EXPECT_TRUE(notice->isHidden());
    window.ui().录像按钮->click();
}

TEST(SurveillanceRecording, StoresSurviveAKilledProcess)
{
    ScratchHome home;
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVALO_SOURCES", "test:size=320x240:rate=15;test:smptebars:size=320x240:rate=15");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    recorder.setProcessEnvironment(env);
    recorder.start(QStringLiteral(SURVEILLANCE_RECORDER), {home.path()});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    ASSERT_TRUE(
        waitUntil([&] { return recorder.readAllStandardOutput().contains("recording"); }, 30000))
        << recorder.readAllStandardError().toStdString();
    // Both stores hold a few seconds of records; then the process dies in
    // the middle of whatever it does.
    auto enough = [&] {
        const QStringList stores = home.stores();
        if (stores.size() < 2)
            return false;
        for (const QString& name : stores) {
            if (test::storedRecords(QDir(home.video()).filePath(name)) < 15)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(enough, 30000));
    waitFor(333);    // off the rhythm of the records
    recorder.kill(); // SIGKILL
    ASSERT_TRUE(recorder.waitForFinished(5000));

    const QStringList stores = home.stores();
    ASSERT_EQ(stores.size(), 2);
    for (const QString& name : stores) {
        const StoreReport r = checkStore(QDir(home.video()).filePath(name));
        expectSoundStore(QDir(home.video()).filePath(name), name);
        EXPECT_GE(r.records, 15) << name.toStdString();
    }
}

// The stores' files may not grow past 1.5 MB (a full disk): each line stops
// and says why; every record committed before stays in its store, readable
// and decodable.
TEST(SurveillanceRecording, FullDiskStopsTheLinesAndKeepsTheirRecords)
{
    ScratchHome home({{"质量", "15"}, {"间隔", "60"}});
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVALO_SOURCES", "test:size=640x480:rate=15;test:size=640x480:rate=15");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVALO_TEST_FILE_LIMIT", "1500000");
    recorder.setProcessEnvironment(env);
    recorder.setProcessChannelMode(QProcess::MergedChannels);
    recorder.start(QStringLiteral(SURVEILLANCE_RECORDER), {home.path()});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += recorder.readAll();
            return said.contains("failed 1 ") && said.contains("failed 2 ");
        },
        120000))
        << said.toStdString();
    recorder.kill();
    ASSERT_TRUE(recorder.waitForFinished(5000));
    const QStringList stores = home.stores();
    ASSERT_EQ(stores.size(), 2) << stores.join(' ').toStdString();
    for (const QString& name : stores) {
        const StoreReport r = checkStore(QDir(home.video()).filePath(name));
        expectSoundStore(QDir(home.video()).filePath(name), name);
        EXPECT_GT(r.records, 5) << name.toStdString();
    }
}

class AlarmSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVALO_TEST_SINK"))
            GTEST_SKIP() << "needs the PulseAudio null sink of ./orvalo.sh test";
        // A source that changes every few seconds: two seconds dark, one bright.
        const QString movie = m_files.filePath("flashing.avi");
        ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                               "color=c=black:s=160x120:r=10:d=2", "-f", "lavfi",
                                               "-i", "color=c=white:s=160x120:r=10:d=1",
                                               "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]",
                                               "-map", "[v]", "-c:v", "mjpeg", "-q:v", "3", movie}),
                  0);
        qputenv("ORVALO_SOURCES", ("file:" + movie).toUtf8());
    }
    QTemporaryDir m_files;
};

TEST_F(AlarmSoundTest, MovingSourceSoundsUnlessMuted)
{
    ScratchHome home;
    SurveillanceWindow window;
    addLine(window, 1);
    ASSERT_TRUE(waitForPicture(window, 1));
    int alarms = 0;
    QObject::connect(&window, &SurveillanceWindow::alarmRaised, [&](int) { ++alarms; });

    window.ui().静音->setChecked(true);
    const int muted = loudestHeard([&] { window.ui().报警按钮->click(); }, 5000);
    ASSERT_GE(muted, 0) << "the recorder did not start";
    EXPECT_LT(muted, 200);
    EXPECT_EQ(alarms, 0);

    const int heard = loudestHeard([&] { window.ui().静音->setChecked(false); }, 5000);
    EXPECT_GT(heard, 3000);
    EXPECT_GE(alarms, 1);
}

} // namespace
