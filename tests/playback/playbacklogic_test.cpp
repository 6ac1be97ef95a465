// The playback window's rules that need no window: the clock and time
// texts, the title, the speed mappings, the layout and the media list.
#include "playback/medialibrary.h"
#include "playback/playbacklayout.h"
#include "playback/playbacktext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
}

namespace orvalo {
namespace {

struct ClockCase {
    std::int64_t hundredths;
    const char* text;
};

class PlayClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(PlayClock, Text)
{
    EXPECT_EQ(PlayClockText(GetParam().hundredths).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PlayClock,
    ::testing::Values(ClockCase{0, "00:00:00"}, ClockCase{99, "00:00:00"},
                      ClockCase{100, "00:00:01"}, ClockCase{3000, "00:00:30"},
                      ClockCase{7500, "00:01:15"}, ClockCase{359'999, "00:59:59"},
                      ClockCase{360'000, "01:00:00"}, ClockCase{4'523'456, "12:33:54"},
                      ClockCase{36'000'000, "100:00:00"}, ClockCase{-5, "00:00:00"}));

struct RecordingTimeCase {
    const char* item;
    std::int64_t seconds;
    const char* text;
};

class RecordingTime : public ::testing::TestWithParam<RecordingTimeCase> {};

TEST_P(RecordingTime, Text)
{
    const RecordingTimeCase& c = GetParam();
    EXPECT_EQ(RecordingTimeText(QString::fromUtf8(c.item), c.seconds).toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Items, RecordingTime,
    ::testing::Values(RecordingTimeCase{"2013年5月8日14时3分9秒--57", 0, "2013年5月8日14时3分9秒"},
                      RecordingTimeCase{"2013年5月8日14时3分9秒--57", 15,
                                        "2013年5月8日14时3分24秒"},
                      RecordingTimeCase{"2013年5月8日14时3分9秒--57", 51, "2013年5月8日14时4分"},
                      RecordingTimeCase{"2013年5月8日14时--(2)33", 15, "2013年5月8日14时0分15秒"},
                      RecordingTimeCase{"2013年5月8日--12", 3600, "2013年5月8日1时"},
                      RecordingTimeCase{"2013年5月8日23时59分50秒--12", 10, "2013年5月9日"},
                      RecordingTimeCase{"2013年5月8日14时--a--b", 60, "2013年5月8日14时1分"},
                      RecordingTimeCase{"录像2013年5月8日", 5, ""},  // no "--"
                      RecordingTimeCase{"假期录像--12", 5, ""},      // no date-time before "--"
                      RecordingTimeCase{"2013年2月30日--12", 5, ""}, // no such day
                      RecordingTimeCase{"--12", 5, ""}));

TEST(RecordingSeconds, UseTheFilesOwnRate)
{
    EXPECT_EQ(recordingSeconds(270, AVRational{9, 1}), 30);
    EXPECT_EQ(recordingSeconds(135, AVRational{9, 1}), 15);
    EXPECT_EQ(recordingSeconds(150, AVRational{15, 1}), 10);
    EXPECT_EQ(recordingSeconds(151, AVRational{500, 33}), 9); // 66 ms a picture: 9.97 s
    EXPECT_EQ(recordingSeconds(0, AVRational{9, 1}), 0);
    EXPECT_EQ(recordingSeconds(10, AVRational{0, 1}), 0);
}

struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

class Megabytes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Megabytes, ThreeDecimalsWithoutTrailingZeros)
{
    EXPECT_EQ(megabytesText(GetParam().bytes).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Megabytes,
                         ::testing::Values(SizeCase{0, "0"}, SizeCase{1'048'576, "1"},
                                           SizeCase{1'572'864, "1.5"}, SizeCase{155'648, "0.148"},
                                           SizeCase{1'048'576 * 2 + 524, "2"},
                                           SizeCase{12'345'678, "11.774"}, SizeCase{500, "0"},
                                           SizeCase{600, "0.001"}));

TEST(PlaybackTitle, PathAndSize)
{
    EXPECT_EQ(playbackTitle("/home/u/Video/a.Av", 1'572'864).toStdString(),
              "录像回放 [/home/u/Video/a.Av] 大小( 1.5 Mb)");
}

TEST(SpeedSlider, RecordingsFromFourTimesFasterToFourTimesSlower)
{
    EXPECT_DOUBLE_EQ(recordingSpeedFactor(kSpeedSliderMiddle), 1.0);
    EXPECT_NEAR(recordingSpeedFactor(kSpeedSliderMin), 0.25, 0.001);
    EXPECT_NEAR(recordingSpeedFactor(kSpeedSliderMax), 4.0, 0.001);
    EXPECT_NEAR(recordingSpeedFactor(7500), 0.5, 0.001);
    EXPECT_NEAR(recordingSpeedFactor(0), 0.25, 0.001); // clamped
    double previous = 0;
    for (int position = kSpeedSliderMin; position <= kSpeedSliderMax; position += 997) {
        const double factor = recordingSpeedFactor(position);
        EXPECT_GT(factor, previous);
        previous = factor;
    }
}

TEST(SpeedSlider, StoresPauseTenMicrosecondsPerStep)
{
    EXPECT_EQ(storePauseMs(kSpeedSliderMiddle), 150);
    EXPECT_EQ(storePauseMs(kSpeedSliderMax), 300);
    EXPECT_EQ(storePauseMs(kSpeedSliderMin), 0);
    EXPECT_EQ(storePauseMs(250), 2);
}

TEST(LayoutPlayback, AtItsOpeningSize)
{
    const PlaybackLayout l = layoutPlayback(QSize(875, 565));
    EXPECT_EQ(l.w1.size(), QSize(623, 471));
    EXPECT_EQ(l.view.size(), QSize(608, 456));
    EXPECT_EQ(l.view.topLeft(), QPoint(8, 8));
    EXPECT_EQ(l.w2.left(), 645);
    EXPECT_EQ(l.w2.height(), 521);
    EXPECT_EQ(l.list.height(), 421);
    EXPECT_EQ(l.saveButton.top(), 481);
    EXPECT_EQ(l.deleteButton.top(), 481);
    EXPECT_EQ(l.w3.top(), 506);
    EXPECT_EQ(l.w3.width(), 623);
    // Everything inside its panel, nothing on top of anything else.
    const QRect window(0, 0, 875, 565);
    for (const QRect& panel : {l.w1, l.w2, l.w3})
        EXPECT_TRUE(window.contains(panel));
    EXPECT_FALSE(l.w1.intersects(l.w2));
    EXPECT_FALSE(l.w1.intersects(l.w3));
    EXPECT_FALSE(l.w2.intersects(l.w3) && l.w3.right() >= l.w2.left());
    const QRect w2(QPoint(0, 0), l.w2.size());
    for (const QRect& inner : {l.list, l.saveButton, l.deleteButton})
        EXPECT_TRUE(w2.contains(inner));
    EXPECT_FALSE(l.saveButton.intersects(l.deleteButton));
    EXPECT_FALSE(l.list.intersects(l.saveButton));
    const QRect w3(QPoint(0, 0), l.w3.size());
    const QRect row[] = {l.playButton, l.position, l.clock, l.fastLabel, l.speed, l.slowLabel};
    for (std::size_t i = 0; i < std::size(row); ++i) {
        EXPECT_TRUE(w3.contains(row[i])) << i;
        if (i > 0) {
            EXPECT_LT(row[i - 1].right(), row[i].left()) << i;
        }
    }
}

TEST(LayoutPlayback, TinyWindowHasNoNegativeSizes)
{
    const PlaybackLayout l = layoutPlayback(QSize(100, 50));
    for (const QRect& r : {l.w1, l.w2, l.w3, l.view, l.list, l.position})
        EXPECT_TRUE(r.width() >= 0 && r.height() >= 0);
}

TEST(MediaList, SourcesByExtensionInAnyCase)
{
    QTemporaryDir dir;
    for (const char* name : {"b.Avi", "a.avi", "c.AVI", "d.av", "e.Av", "f.bmp", "g.txt",
                             "h.avi.x1Yz2Q", "e.Av-wal", ".avi", "noext"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("k.avi");
    const QString folder = dir.path() + '/';
    auto listed = [&](PlaybackSource source) {
        QStringList texts;
        for (const MediaItem& item : listMedia(folder, source))
            texts << item.text + '|' + item.fileName;
        return texts;
    };
    EXPECT_EQ(listed(PlaybackSource::Recordings), QStringList({"a|a.avi", "b|b.Avi", "c|c.AVI"}));
    EXPECT_EQ(listed(PlaybackSource::Surveillance), QStringList({"d|d.av", "e|e.Av"}));
    EXPECT_EQ(listed(PlaybackSource::Photos), QStringList({"f|f.bmp"}));
    EXPECT_TRUE(listMedia(folder + "missing/", PlaybackSource::Recordings).isEmpty());
}

struct OrderCase {
    const char* name;
    PlaybackSource source;
    std::vector<const char*> files; // in the order the folder gives them
    std::vector<const char*> listed;
};

class MediaOrder : public ::testing::TestWithParam<OrderCase> {};

// Lists run by the time in the names, not by their text: 6秒 before 50秒,
// 9时 before 10时, May before October; names without a time come last.
TEST_P(MediaOrder, ByTimeInTheName)
{
    const OrderCase& c = GetParam();
    QTemporaryDir dir;
    for (const char* name : c.files) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList texts;
    for (const MediaItem& item : listMedia(dir.path() + '/', c.source))
        texts << item.text;
    QStringList expected;
    for (const char* text : c.listed)
        expected << QString::fromUtf8(text);
    EXPECT_EQ(texts, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MediaOrder,
    ::testing::Values(
        OrderCase{"Seconds",
                  PlaybackSource::Surveillance,
                  {"2013年5月8日8时10分50秒--(1)57.Av", "2013年5月8日8时10分6秒--(1)12.Av"},
                  {"2013年5月8日8时10分6秒--(1)12", "2013年5月8日8时10分50秒--(1)57"}},
        OrderCase{"HoursDaysMonths",
                  PlaybackSource::Recordings,
                  {"2013年10月1日--11.Avi", "2013年5月8日10时--12.avi",
                   "2013年5月8日9时59分--13.Avi", "2013年5月10日--14.Avi",
                   "2012年12月31日23时--15.Avi"},
                  {"2012年12月31日23时--15", "2013年5月8日9时59分--13", "2013年5月8日10时--12",
                   "2013年5月10日--14", "2013年10月1日--11"}},
        OrderCase{"EqualTimesByName",
                  PlaybackSource::Surveillance,
                  {"2013年5月8日14时--(2)33.Av", "2013年5月8日14时--(1)57.Av"},
                  {"2013年5月8日14时--(1)57", "2013年5月8日14时--(2)33"}},
        OrderCase{
            "UndatedLast",
            PlaybackSource::Recordings,
            {"假期录像.Avi", "2013年5月8日14时--12.Avi", "abc--1.Avi", "2013年2月30日--5.Avi"},
            {"2013年5月8日14时--12", "2013年2月30日--5", "abc--1", "假期录像"}},
        OrderCase{"PhotosOfBothWindows",
                  PlaybackSource::Photos,
                  {"2013-5-8_140309-57.bmp", "2013年5月8日9时5分1秒--(2)40.bmp",
                   "2013-5-8_90309-11.bmp", "2013-10-1_80000-12.bmp"},
                  {"2013-5-8_90309-11", "2013年5月8日9时5分1秒--(2)40", "2013-5-8_140309-57",
                   "2013-10-1_80000-12"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    QSize picture;
    QSize text;
    bool below; // in the band below the picture
};

class StatusPlace : public ::testing::TestWithParam<PlaceCase> {};

// The date-time label stays inside the view and clear of the top-left corner
// where cameras print their own time stamp; a picture that leaves a band
// below it gets the label there.
TEST_P(StatusPlace, ClearOfThePicturesStamp)
{
    const PlaceCase& c = GetParam();
    const QRect view = layoutPlayback(QSize(875, 565)).view;
    const QRect picture = fittedPicture(view, c.picture);
    const QRect stamp(picture.topLeft(), QSize(picture.width() * 2 / 5, picture.height() / 6));
    const QRect place = statusPlace(view, c.picture, c.text);
    EXPECT_TRUE(view.contains(place));
    EXPECT_FALSE(place.intersects(stamp));
    EXPECT_EQ(place.height(), c.text.height());
    EXPECT_EQ(place.width(), std::min(c.text.width(), view.width() - 12));
    EXPECT_EQ(place.top() > picture.bottom(), c.below);
    EXPECT_GE(place.left(), picture.left());
}

INSTANTIATE_TEST_SUITE_P(Pictures, StatusPlace,
                         ::testing::Values(PlaceCase{"FourByThree", {640, 480}, {200, 20}, false},
                                           PlaceCase{"SixteenByNine", {1280, 720}, {200, 20}, true},
                                           PlaceCase{"Portrait", {480, 640}, {200, 20}, false},
                                           PlaceCase{"Unknown", {}, {200, 20}, false},
                                           PlaceCase{"LongText", {640, 480}, {2000, 20}, false},
                                           PlaceCase{"ThinBand", {640, 470}, {200, 20}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoreStatusCase {
    const char* name;
    const char* time;
    std::int64_t skippedId;
    int skippedInPlay;
    const char* text;
};

class StoreStatus : public ::testing::TestWithParam<StoreStatusCase> {};

TEST_P(StoreStatus, SaysWhatWasSkipped)
{
    const StoreStatusCase& c = GetParam();
    EXPECT_EQ(
        storeStatusText(QString::fromUtf8(c.time), c.skippedId, c.skippedInPlay).toStdString(),
        c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoreStatus,
    ::testing::Values(StoreStatusCase{"Plain", "2013年5月8日14时3分9秒", 0, 0,
                                      "2013年5月8日14时3分9秒"},
                      StoreStatusCase{"ThisRecordSkipped", "2013年5月8日14时3分9秒", 4, 1,
                                      "2013年5月8日14时3分9秒  第4条记录已损坏，已跳过"},
                      StoreStatusCase{"SkippedEarlierInPlay", "2013年5月8日14时3分10秒", 0, 2,
                                      "2013年5月8日14时3分10秒  （本次播放已跳过2条损坏的记录）"},
                      StoreStatusCase{"NoTime", "", 7, 0, "第7条记录已损坏，已跳过"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
