// The surveillance rules that need no window: layout, captions, clock,
// settings lists, the motion check, the alarm decision and the throttle.
#include "surveillance/alarm.h"
#include "surveillance/alarmrunner.h"
#include "surveillance/linelayout.h"
#include "surveillance/linestore.h"
#include "surveillance/motioncheck.h"

#include "media/bitmap.h"

#include "support/testwaits.h"

#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace orvalo;

namespace {

TEST(LayoutLines, PanesAtTheDefaultSize)
{
    struct Case {
        int count, c, d;
        std::vector<QPoint> places;
    };
    // 755 x 481: A = 571, B = 425.
    const Case cases[] = {
        {0, 571, 425, {}},
        {1, 571, 425, {{6, 6}}},
        {2, 283, 425, {{6, 6}, {293, 6}}},
        {3, 283, 210, {{6, 6}, {293, 6}, {6, 220}}},
        {4, 282, 210, {{6, 6}, {292, 6}, {6, 220}, {292, 220}}},
        {5, 188, 210, {{6, 6}, {198, 6}, {390, 6}, {6, 220}, {198, 220}}},
        {6, 188, 210, {{6, 6}, {198, 6}, {389, 6}, {6, 220}, {198, 220}, {389, 220}}},
    };
    for (const Case& c : cases) {
        const LineLayout layout = LayoutLines(755, 481, c.count);
        EXPECT_EQ(layout.w1Width, 583);
        EXPECT_EQ(layout.w1Height, 437);
        EXPECT_EQ(layout.w2Left, 605);
        EXPECT_EQ(layout.paneWidth, c.c) << c.count;
        EXPECT_EQ(layout.paneHeight, c.d) << c.count;
        ASSERT_EQ(layout.placed, int(c.places.size()));
        for (std::size_t i = 0; i < c.places.size(); ++i)
            EXPECT_EQ(layout.panePositions[i], c.places[i]) << c.count << " pane " << i + 1;
    }
}

TEST(Captions, CameraButtonClockAndLineButtons)
{
    const char* const camera[] = {"1摄像头", "2摄像头", "3摄像头", "4摄像头",
                                  "5摄像头", "6摄像头", "摄像头"};
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(cameraButtonCaption(n), QString::fromUtf8(camera[n]));
    const std::pair<int, const char*> clocks[] = {{1, "00:00:00"},     {2, "00:00:01"},
                                                  {3599, "00:59:58"},  {3662, "01:01:01"},
                                                  {36001, "10:00:00"}, {360001, "100:00:00"}};
    for (const auto& [counter, text] : clocks)
        EXPECT_EQ(LineClockText(counter), QString::fromLatin1(text)) << counter;
    EXPECT_EQ(recordButtonCaption(3, true), QStringLiteral("结束录像(3)"));
    EXPECT_EQ(alarmButtonCaption(2, false), QStringLiteral("开启报警(2)"));
}

TEST(SettingLists, SplitAndJoin)
{
    EXPECT_EQ(joinSettingList(splitSettingList("1|1|1|1|1|1")), QStringLiteral("1|1|1|1|1|1|"));
    const auto withPath = splitSettingList("2|/home/u/a.mp3|3|4|1|1|");
    EXPECT_EQ(withPath[1], QStringLiteral("/home/u/a.mp3"));
    const auto shortList = splitSettingList("2|3");
    EXPECT_EQ(shortList[2], QString());
    EXPECT_EQ(joinSettingList(shortList), QStringLiteral("2|3|||||"));
    EXPECT_EQ(framePeriodFor(5), 200);
    EXPECT_EQ(framePeriodFor(3), 333);
    EXPECT_EQ(builtInAlarmSound("3"), 3);
    EXPECT_EQ(builtInAlarmSound("5"), 0);
    EXPECT_TRUE(isAlarmSoundFile("C:\\a.mp3"));
    EXPECT_TRUE(isAlarmSoundFile("/a.mp3"));
    EXPECT_FALSE(isAlarmSoundFile("2"));
}

// An 80 x 80 snapshot of one green value; `changed` marks sample points
// (x, y in 2 ... 78, the samples inside the picture) that take `other`.
std::vector<std::uint8_t> snapshot(int green, int changedSamples = 0, int other = 0)
{
    std::vector<std::uint8_t> bmp = makeBmp(kSnapshotSide, kSnapshotSide);
    const std::size_t stride = bmpStride(kSnapshotSide);
    auto set = [&](int x, int y, int g) {
        // Rows are stored bottom-up.
        bmp[kBmpHeadersSize + std::size_t(kSnapshotSide - 1 - y) * stride + std::size_t(x) * 3 +
            1] = std::uint8_t(g);
    };
    for (int y = 0; y < kSnapshotSide; ++y)
        for (int x = 0; x < kSnapshotSide; ++x)
            set(x, y, green);
    int n = 0;
    for (int y = 2; y < kSnapshotSide && n < changedSamples; y += 2)
        for (int x = 2; x < kSnapshotSide && n < changedSamples; x += 2, ++n)
            set(x, y, other);
    return bmp;
}

TEST(CheckMotion, BalanceAndAlarm)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> checks; // in order
        int balance;                                   // of the last check
        bool alarm;                                    // of the last check
    };
    const auto still = snapshot(120);
    const Case cases[] = {
        // Against the empty previous frame every sample reads 0 there.
        {"first check, dark", {snapshot(50)}, -1600, true},
        {"first check, bright", {snapshot(200)}, 1521 - 79, true},
        {"first check, all samples change by 102", {snapshot(102)}, -1600, true},
        {"dark still picture, second check", {snapshot(40), snapshot(40)}, -1600, false},
        // A bright first check counts +1442 against the empty frame, so the
        // second check still jumps; from the third on it is quiet.
        {"bright still picture, second check", {still, still}, -1600, true},
        {"bright still picture, third check", {still, still, still}, -1600, false},
        {"difference 102 is unchanged", {snapshot(100), snapshot(100, 1521, 202)}, -1600, false},
        {"difference 103 is changed", {snapshot(100), snapshot(100, 1521, 203)}, 1442, true},
        {"51 changed samples alarm", {still, still, snapshot(120, 51, 250)}, -1498, true},
        {"50 changed samples do not", {still, still, snapshot(120, 50, 250)}, -1500, false},
        {"balance drops by more than 100",
         {still, snapshot(120, 60, 250), snapshot(120, 60, 250)},
         -1600,
         true},
        {"unreadable snapshot counts 0", {still, std::vector<std::uint8_t>{1, 2, 3}}, 0, true},
    };
    for (const Case& c : cases) {
        MotionLine line;
        MotionResult result;
        for (const auto& bmp : c.checks)
            result = CheckMotion(line, bmp, kMotionThreshold);
        EXPECT_EQ(result.balance, c.balance) << c.name;
        EXPECT_EQ(result.alarm, c.alarm) << c.name;
        EXPECT_EQ(line.motionBalance, c.balance) << c.name;
    }
}

// With pictures of one size every flip moves the balance by 2; moves of 100
// and 101 are set up through the stored balance.
TEST(CheckMotion, JumpOfMoreThanOneHundred)
{
    const auto black = snapshot(0);
    struct Case {
        int storedBalance;
        bool alarm;
    } const cases[] = {{-1600 + 100, false}, {-1600 + 101, true}, {-1600 - 101, true}};
    for (const Case& c : cases) {
        MotionLine line;
        line.previousFrame = black;
        line.motionBalance = c.storedBalance;
        EXPECT_EQ(CheckMotion(line, black, kMotionThreshold).alarm, c.alarm) << c.storedBalance;
    }
}

class RaiseAlarmTest : public ::testing::Test {
protected:
    RaiseAlarmTest()
        : m_alarm({[this] { return m_now; }, [this] { return m_mp3Playing; },
                   [this](int line, const QString& sound) {
                       m_sounds.push_back({line, sound});
                   },
                   [this](int line) { m_flashes.push_back(line); }})
    {
        m_settings.sounds = splitSettingList("1|2|3|4|1|1");
        m_settings.intervals = splitSettingList("3|3|3|3|3|3");
    }
    std::int64_t m_now = 1'000'000;
    bool m_mp3Playing = false;
    std::vector<std::pair<int, QString>> m_sounds;
    std::vector<int> m_flashes;
    AlarmSettings m_settings;
    MotionAlarm m_alarm;
};

TEST_F(RaiseAlarmTest, SharedIntervalMuteAndPlayingMp3)
{
    struct Step {
        const char* name;
        std::int64_t at;
        int line;
        bool muted, mp3;
        bool sounds;
        std::int64_t lastAfter;
    };
    const Step steps[] = {
        {"line 1 sounds", 1'000'000, 1, false, false, true, 1'000'000},
        {"line 2 two seconds later: nothing", 1'002'000, 2, false, false, false, 1'000'000},
        {"line 2 three seconds later", 1'003'000, 2, false, false, true, 1'003'000},
        {"muted: nothing, time kept", 1'010'000, 3, true, false, false, 1'003'000},
        {"an MP3 still playing: nothing", 1'020'000, 4, false, true, false, 1'003'000},
        {"the MP3 ended", 1'021'000, 4, false, false, true, 1'021'000},
    };
    std::size_t expectedSounds = 0;
    for (const Step& s : steps) {
        m_now = s.at;
        m_settings.muted = s.muted;
        m_mp3Playing = s.mp3;
        EXPECT_EQ(m_alarm.RaiseAlarm(s.line, m_settings), s.sounds) << s.name;
        expectedSounds += s.sounds ? 1 : 0;
        ASSERT_EQ(m_sounds.size(), expectedSounds) << s.name;
        ASSERT_EQ(m_flashes.size(), expectedSounds) << s.name;
        if (s.sounds) {
            EXPECT_EQ(m_sounds.back().first, s.line);
            EXPECT_EQ(m_sounds.back().second, m_settings.sounds[std::size_t(s.line - 1)]);
            EXPECT_EQ(m_flashes.back(), s.line);
        }
        EXPECT_EQ(m_alarm.LastAlarmSoundAt(), s.lastAfter) << s.name;
    }
}

TEST_F(RaiseAlarmTest, MotionPassAlarmsOnlyOnJumps)
{
    const auto still = snapshot(50);
    const QByteArray stillBytes(reinterpret_cast<const char*>(still.data()),
                                qsizetype(still.size()));
    const auto moved = snapshot(50, 300, 250);
    const QByteArray movedBytes(reinterpret_cast<const char*>(moved.data()),
                                qsizetype(moved.size()));
    m_alarm.MotionPass({{1, stillBytes}, {5, stillBytes}}, m_settings); // first checks
    ASSERT_EQ(m_sounds.size(), 1u); // line 5 within line 1's interval
    EXPECT_EQ(m_sounds.back().first, 1);
    m_now += 5000;
    m_alarm.MotionPass({{1, stillBytes}, {5, stillBytes}}, m_settings);
    EXPECT_EQ(m_sounds.size(), 1u); // nothing moved
    m_now += 5000;
    m_alarm.MotionPass({{1, movedBytes}}, m_settings);
    ASSERT_EQ(m_sounds.size(), 2u);
    EXPECT_EQ(m_sounds.back().first, 1);
    EXPECT_EQ(m_alarm.MotionBalance(1), 300 - 1300);
    EXPECT_EQ(m_alarm.MotionBalance(5), -1600);
}

TEST(FrameThrottle, KeepsTheRateThroughJitter)
{
    struct Case {
        const char* name;
        double framePeriod; // of the source, ms
        int jitter;         // +- ms, alternating
        int period;         // FramePeriod
        double expectedRate;
        int lateEvery = 0; // every k-th frame comes 40 ms late (a busy machine)
    };
    const Case cases[] = {
        {"15 fps source, 5 fps", 1000.0 / 15, 3, 200, 5.0},
        {"30 fps source, 5 fps", 1000.0 / 30, 3, 200, 5.0},
        {"25 fps source, 5 fps", 40.0, 2, 200, 5.0},
        {"10 fps source, 5 fps", 100.0, 4, 200, 5.0},
        {"source slower than the rate", 1000.0 / 3, 2, 200, 3.0},
        {"15 fps source, some frames late", 1000.0 / 15, 3, 200, 5.0, 7},
    };
    for (const Case& c : cases) {
        FrameThrottle throttle;
        std::vector<std::int64_t> taken;
        const int frames = int(60'000 / c.framePeriod); // one minute
        for (int i = 0; i < frames; ++i) {
            const int jitter = (i * 7919 % (2 * c.jitter + 1)) - c.jitter;
            const int late = c.lateEvery > 0 && i % c.lateEvery == 0 ? 40 : 0;
            const auto now = std::int64_t(1'000'000 + i * c.framePeriod + jitter + late);
            if (const auto slot = throttle.accept(now, c.period)) {
                EXPECT_LE(*slot - now, FrameThrottle::tolerance(c.period)) << c.name;
                EXPECT_LT(now - *slot, c.period / 2) << c.name;
                taken.push_back(*slot);
            }
        }
        for (std::size_t i = 1; i < taken.size(); ++i)
            ASSERT_GE(taken[i] - taken[i - 1], c.period) << c.name << " at " << i;
        const double rate = double(taken.size()) / 60.0;
        EXPECT_NEAR(rate, c.expectedRate, 0.05 * c.expectedRate) << c.name;
    }
}

// A pass runs on its own thread, one at a time; an alarm's flash is
// painted on the UI thread in order, ending with the panes' own colours.
TEST(AlarmRunner, OnePassAtATimeAndTheFlashInOrder)
{
    QObject context;
    std::vector<AlarmRunner::Flash> steps;
    std::vector<int> soundLines;
    bool paintedOnUi = true;
    QThread* ui = QThread::currentThread();
    std::int64_t now = 1'000'000;
    AlarmRunner runner(&context,
                       {[] { return false; },
                        [&](int line, const QString&) { soundLines.push_back(line); },
                        [&](int line, AlarmRunner::Flash step) {
                            paintedOnUi = paintedOnUi && QThread::currentThread() == ui && line == 3;
                            steps.push_back(step);
                        },
                        [&] { return now; }});
    const auto dark = snapshot(50);
    AlarmSettings settings;
    settings.sounds = splitSettingList("1|1|1|1|1|1");
    settings.intervals = splitSettingList("3|3|3|3|3|3");
    // The first check of a dark picture alarms.
    ASSERT_TRUE(runner.startPass(
        {{3, QByteArray(reinterpret_cast<const char*>(dark.data()), qsizetype(dark.size()))}},
        settings));
    EXPECT_FALSE(runner.startPass({}, settings)); // still flashing
    ASSERT_TRUE(test::waitUntil([&] { return !runner.running() && steps.size() == 3; }, 5000));
    EXPECT_EQ(steps, (std::vector<AlarmRunner::Flash>{AlarmRunner::Flash::First,
                                                       AlarmRunner::Flash::Second,
                                                       AlarmRunner::Flash::Over}));
    EXPECT_TRUE(paintedOnUi);
    EXPECT_EQ(soundLines, std::vector<int>{3});
}

// Going away in the middle of a flash ends the pass at once.
TEST(AlarmRunner, DestroyedWhileFlashing)
{
    QObject context;
    bool flashing = false;
    std::int64_t now = 1'000'000;
    {
        AlarmRunner runner(&context, {[] { return false; }, [](int, const QString&) {},
                                      [&](int, AlarmRunner::Flash) { flashing = true; },
                                      [&] { return now; }});
        const auto dark = snapshot(50);
        AlarmSettings settings;
        settings.intervals = splitSettingList("3|3|3|3|3|3");
        ASSERT_TRUE(runner.startPass(
            {{1, QByteArray(reinterpret_cast<const char*>(dark.data()), qsizetype(dark.size()))}},
            settings));
        ASSERT_TRUE(test::waitUntil([&] { return flashing; }, 5000));
    } // joins the pass, which wakes from its wait
    SUCCEED();
}

} // namespace
