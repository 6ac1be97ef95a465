// Rules of the capture window without a window: date-time texts, photo
// names, delay and burst, countdown, recording limit, elapsed text, layout,
// and free file names.
#include "capture/capturelayout.h"
#include "capture/capturerules.h"
#include "core/datetimetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace orvalo;

namespace {

TEST(CaptureRules, DateTimeTextForms)
{
    const struct {
        QTime time;
        const char* text;
    } cases[] = {
        {QTime(9, 5, 12), "2026年3月7日9时5分12秒"}, {QTime(9, 5, 0), "2026年3月7日9时5分"},
        {QTime(0, 0, 7), "2026年3月7日0时0分7秒"},   {QTime(9, 0, 0), "2026年3月7日9时"},
        {QTime(0, 7, 0), "2026年3月7日0时7分"},      {QTime(0, 0, 0), "2026年3月7日"}};
    for (const auto& c : cases) {
        const QDateTime t(QDate(2026, 3, 7), c.time);
        EXPECT_EQ(DateTimeText(t), QString::fromUtf8(c.text));
        EXPECT_EQ(parseDateTimeText(DateTimeText(t)), t) << c.text;
    }
    EXPECT_EQ(timestampedNameAt(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 12)), 0, 37, "Avi"),
              QStringLiteral("2026年3月7日9时5分12秒--37.Avi"));
}

TEST(CaptureRules, PhotoFileNameReadsBackOneWay)
{
    EXPECT_EQ(photoFileName(QDateTime(QDate(2026, 3, 7), QTime(9, 15, 5)), 42),
              QStringLiteral("2026-3-7_91505-42.bmp"));
    EXPECT_EQ(photoFileName(QDateTime(QDate(2026, 3, 7), QTime(9, 1, 55)), 42),
              QStringLiteral("2026-3-7_90155-42.bmp"));
    EXPECT_EQ(photoFileName(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0)), 89),
              QStringLiteral("2026-1-2_00000-89.bmp"));
    EXPECT_EQ(photoFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)), 10),
              QStringLiteral("2026-12-31_235958-10.bmp"));
}

// The photos of a shot are named so that the names sort in the order the
// photos were taken: within a burst (one time part for all), and after the
// photos an earlier click of the same second left. When no part above is
// left, a photo still gets a free name.
TEST(CaptureRules, PhotoNamesSortInShootingOrder)
{
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 15, 5));
    const struct {
        const char* name;
        QList<int> existing; // random parts already taken in the folder at this time
        int count;           // photos of the shot
        bool sorted;         // the whole shot sorts after the existing ones, in order
    } cases[] = {
        {"one photo", {}, 1, true},
        {"burst of three", {}, 3, true},
        {"burst of twenty", {}, 20, true},
        {"all eighty names", {}, 80, true},
        {"after a burst of the same second", {10, 11, 12}, 5, true},
        {"after a random earlier name", {47}, 30, true},
        {"above the last part", {89}, 2, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + '/';
        for (const int part : c.existing)
            QFile(folder + photoFileName(time, part)).open(QIODevice::WriteOnly);
        // A photo of another second never holds a shot back.
        QFile(folder + photoFileName(time.addSecs(1), 88)).open(QIODevice::WriteOnly);
        QStringList shot;
        int part = 0;
        for (int i = 0; i < c.count; ++i) {
            const QString path = nextPhotoPath(folder, time, part, c.count - i);
            ASSERT_FALSE(path.isEmpty()) << c.name << " photo " << i;
            ASSERT_FALSE(QFile::exists(path)) << c.name;
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << c.name;
            shot << QFileInfo(path).fileName();
        }
        EXPECT_EQ(QSet<QString>(shot.begin(), shot.end()).size(), c.count) << c.name;
        for (const QString& name : shot) {
            const int drawn = name.section('-', -1).chopped(4).toInt();
            EXPECT_GE(drawn, 10) << c.name;
            EXPECT_LE(drawn, 89) << c.name;
        }
        if (!c.sorted)
            continue;
        QStringList expected;
        for (const int part : c.existing)
            expected << photoFileName(time, part);
        std::sort(expected.begin(), expected.end());
        expected << shot;
        const QStringList listed = QDir(folder).entryList({photoFileName(time, 0).chopped(5) + "*"},
                                                          QDir::Files, QDir::Name);
        EXPECT_EQ(listed, expected) << c.name;
    }
}

TEST(CaptureRules, PhotoCaptionIsTheTimePart)
{
    const struct {
        const char* name;
        const char* caption;
    } cases[] = {
        {"2026-3-7_91505-42.bmp", "9:15:05"}, // one-digit hour
        {"2026-3-7_90155-42.bmp", "9:01:55"},
        {"2026-12-31_235958-10.BMP", "23:59:58"},
        {"2026-1-2_000-89.bmp", "2026-1-2_000-89"}, // not a photo name: the name
        {"holiday.bmp", "holiday"},
        {"notes", "notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(photoCaption(QString::fromUtf8(c.name)), QString::fromUtf8(c.caption)) << c.name;
}

TEST(CaptureRules, DelayAndBurst)
{
    const struct {
        bool ticked;
        const char* text;
        int delay;
        int burst;
    } cases[] = {{true, "6", 6, 6},  {true, "1", 0, 1},   {true, "", 0, 1},  {true, "x", 0, 1},
                 {false, "6", 0, 1}, {true, "3张", 3, 3}, {true, "-4", 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(photoDelaySeconds(c.ticked, QString::fromUtf8(c.text)), c.delay) << c.text;
        EXPECT_EQ(photoBurstCount(c.ticked, QString::fromUtf8(c.text)), c.burst) << c.text;
    }
}

TEST(CaptureRules, CountdownOfSixSecondsShowsFiveToOne)
{
    int counter = 0;
    QStringList labels;
    for (int tick = 1; tick <= 6; ++tick) {
        const CountdownTick t = countdownTick(counter, 6);
        labels << t.label;
        EXPECT_EQ(t.stop, tick == 6);
    }
    EXPECT_EQ(labels, QStringList({"5", "4", "3", "2", "1", ""}));
    EXPECT_EQ(counter, 0);
}

TEST(CaptureRules, RecordingLimit)
{
    const struct {
        const char* minutes;
        const char* seconds;
        qint64 ms;
        bool applies;
    } cases[] = {{"6", "8", 368000, true}, {"0", "1", 1000, false}, {"", "", 0, false},
                 {"", "5", 5000, true},    {"1", "", 60000, true},  {"0", "2", 2000, true}};
    for (const auto& c : cases) {
        const qint64 ms = recordingLimitMs(c.minutes, c.seconds);
        EXPECT_EQ(ms, c.ms) << c.minutes << "/" << c.seconds;
        EXPECT_EQ(recordingLimitApplies(ms), c.applies) << c.minutes << "/" << c.seconds;
    }
}

TEST(CaptureRules, ElapsedText)
{
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{1, " 已录像 00:00:01"},
                 {59, " 已录像 00:00:59"},
                 {3725, " 已录像 01:02:05"},
                 {36000 * 10 + 61, " 已录像 100:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(elapsedText(c.seconds), QString::fromUtf8(c.text));
}

struct LayoutCase {
    QSize window;
    bool stripShown;
};

class CaptureLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CaptureLayoutTest, PanelsAndViews)
{
    const LayoutCase c = GetParam();
    const int W = c.window.width();
    const int H = c.window.height();
    const CaptureLayout l = captureLayout(c.window, c.stripShown);
    EXPECT_EQ(l.w1.size(), QSize(W - 202, H - 44));
    EXPECT_EQ(l.w2.left(), W - 180);
    EXPECT_EQ(l.w2.size(), QSize(168, H - 44));
    EXPECT_EQ(l.v1.height(), l.w1.height() - 15);
    EXPECT_EQ(l.v1.width(), l.w1.width() - (c.stripShown ? 200 : 15));
    EXPECT_EQ(l.tp1, l.v1);
    if (c.stripShown) {
        EXPECT_EQ(l.fb1.left(), l.w1.width() - 188);
        EXPECT_EQ(l.fb1.height(), l.v1.height());
        EXPECT_GT(l.fb1.left(), l.v1.right()); // the strip does not cover the preview
        EXPECT_LE(l.fb1.right(), l.w1.width());
    }
    EXPECT_LT(l.w1.right(), l.w2.left());
    EXPECT_LE(l.w2.right(), W);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptureLayoutTest,
                         ::testing::Values(LayoutCase{{729, 465}, false},
                                           LayoutCase{{729, 465}, true},
                                           LayoutCase{{1280, 900}, false},
                                           LayoutCase{{1280, 900}, true}));

TEST(CaptureLayout, TinyWindowGivesNoNegativeSizes)
{
    const CaptureLayout l = captureLayout(QSize(200, 150), true);
    EXPECT_GE(l.w1.width(), 0);
    EXPECT_GE(l.v1.width(), 0);
    EXPECT_GE(l.v1.height(), 0);
}

// Names drawn for one moment avoid every file already there, and give up
// (empty) only when all 80 random parts are taken.
TEST(UniqueNames, TakenNamesAreNeverReturned)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 12));
    auto touch = [&](const QString& name) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    QSet<QString> drawn;
    for (int i = 0; i < 79; ++i) {
        const QString path = uniqueTimestampedPath(folder, 0, "Avi", t);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(QFile::exists(path));
        ASSERT_TRUE(path.startsWith(folder + QStringLiteral("2026年3月7日9时5分12秒--")));
        drawn.insert(path);
        touch(QFileInfo(path).fileName());
    }
    EXPECT_EQ(drawn.size(), 79);
    const QString last = uniqueTimestampedPath(folder, 0, "Avi", t);
    EXPECT_FALSE(last.isEmpty());
    EXPECT_FALSE(drawn.contains(last));
    touch(QFileInfo(last).fileName());
    EXPECT_TRUE(uniqueTimestampedPath(folder, 0, "Avi", t).isEmpty());
    // Another time part, or another line number, is free again.
    EXPECT_FALSE(uniqueTimestampedPath(folder, 2, "Avi", t).isEmpty());
    EXPECT_FALSE(uniquePathInFolder(folder, [&](int r) { return photoFileName(t, r); }).isEmpty());
}

} // namespace
