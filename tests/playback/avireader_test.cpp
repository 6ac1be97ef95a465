// Reading AVI recordings: every picture in order, any picture by number
// (decoded from the key frame before it, so it is the very picture a
// sequential decode gives), and a recording cut off by a killed recorder.
#include "avitesting.h"
#include "support/untouched.h"

#include "playback/avireader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

// All pictures of the file, decoded in order.
std::vector<AviPicture> readAll(const QString& path, Error* error)
{
    AviReader reader;
    std::vector<AviPicture> pictures;
    if (!reader.open(path, {}, error))
        return pictures;
    AviPicture picture;
    while (reader.next(&picture, error))
        pictures.push_back(picture);
    return pictures;
}

class AviFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.filePath("nine.avi");
        if (!test::makeAvi(m_path, 9, 270))
            GTEST_SKIP() << "ffmpeg command line not available";
    }
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(AviFile, CountsRateAndOrder)
{
    AviReader reader;
    Error error;
    ASSERT_TRUE(reader.open(m_path, {}, &error)) << error.text.toStdString();
    EXPECT_EQ(reader.frameCount(), 270);
    EXPECT_EQ(reader.frameRate().num, 9);
    EXPECT_EQ(reader.frameRate().den, 1);
    const std::vector<AviPicture> pictures = readAll(m_path, &error);
    ASSERT_EQ(pictures.size(), 270u);
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        EXPECT_EQ(pictures[k].frame, std::int64_t(k));
        EXPECT_EQ(pictures[k].image.size(), QSize(160, 120));
    }
}

// Seeking anywhere, backwards and forwards, key frame or not, gives the
// picture a sequential decode gives for that number.
TEST_F(AviFile, SeekGivesThePictureOfThatFrame)
{
    Error error;
    const std::vector<AviPicture> sequence = readAll(m_path, &error);
    ASSERT_EQ(sequence.size(), 270u);
    AviReader reader;
    ASSERT_TRUE(reader.open(m_path, {}, &error));
    for (std::int64_t frame : {135, 0, 17, 18, 19, 269, 1, 100, 36, 35}) {
        AviPicture picture;
        ASSERT_TRUE(reader.seek(frame, &picture, &error)) << error.text.toStdString();
        EXPECT_EQ(picture.frame, frame);
        EXPECT_TRUE(picture.image == sequence[std::size_t(frame)].image) << "frame " << frame;
    }
    AviPicture last;
    ASSERT_TRUE(reader.seek(10'000, &last, &error));
    EXPECT_EQ(last.frame, 269);
    // Reading on after a seek continues from there.
    AviPicture next;
    ASSERT_TRUE(reader.seek(50, &last, &error));
    ASSERT_TRUE(reader.next(&next, &error));
    EXPECT_EQ(next.frame, 51);
    EXPECT_TRUE(next.image == sequence[51].image);
}

// A recording whose process was killed has neither index nor frame count;
// it still opens, reads to its last picture and seeks.
TEST(CutOffAvi, PlaysAsFarAsItGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.avi");
    ASSERT_TRUE(test::makeCutOffAvi(path, 150));
    Error error;
    const std::vector<AviPicture> sequence = readAll(path, &error);
    ASSERT_GT(sequence.size(), 50u) << error.text.toStdString();
    AviReader reader;
    ASSERT_TRUE(reader.open(path, {}, &error)) << error.text.toStdString();
    EXPECT_LE(reader.frameCount(), 150);
    EXPECT_EQ(reader.frameCount(), std::int64_t(sequence.size()));
    for (std::size_t k = 0; k < sequence.size(); ++k)
        ASSERT_EQ(sequence[k].frame, std::int64_t(k));
    const std::int64_t middle = reader.frameCount() / 2 + 3; // not a key frame
    AviPicture picture;
    ASSERT_TRUE(reader.seek(middle, &picture, &error)) << error.text.toStdString();
    EXPECT_EQ(picture.frame, middle);
    EXPECT_TRUE(picture.image == sequence[std::size_t(middle)].image);
    ASSERT_TRUE(reader.seek(reader.frameCount() - 1, &picture, &error));
    EXPECT_TRUE(picture.image == sequence.back().image);
}

TEST(AviFileFailures, AreReported)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("text.avi"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video at all");
    text.close();
    for (const QString& path : {dir.filePath("missing.avi"), dir.filePath("text.avi")}) {
        AviReader reader;
        Error error;
        EXPECT_FALSE(reader.open(path, {}, &error));
        EXPECT_TRUE(error.failed());
        EXPECT_FALSE(reader.isOpen());
    }
}

// A playlist saved as ".avi" is refused with a reason that says so, and
// neither the file nor the address it lists is touched.
class DisguisedPlaylistAvi : public ::testing::TestWithParam<test::DisguisedPlaylist> {};

TEST_P(DisguisedPlaylistAvi, IsRefusedAndOpensNothing)
{
    const test::DisguisedPlaylist& c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath("other.avi");
    if (!test::makeAvi(target, 9, 18))
        GTEST_SKIP() << "ffmpeg command line not available";
    test::ConnectionCounter server;
    ASSERT_GT(server.port(), 0);
    const QString path = dir.filePath("x.avi");
    ASSERT_TRUE(test::writePlaylist(path, c, target, server));
    test::FileWatch watch(target);
    ASSERT_TRUE(watch.valid());

    AviReader reader;
    Error error;
    EXPECT_FALSE(reader.open(path, {}, &error));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(error.text.contains(QStringLiteral("播放列表"))) << error.text.toStdString();
    EXPECT_FALSE(watch.touched()) << "the listed file was opened";
    EXPECT_EQ(server.connections(), 0) << "the listed address was fetched";

    // The witnesses work: the file itself opens as a recording.
    ASSERT_TRUE(reader.open(target, {}, &error)) << error.text.toStdString();
    EXPECT_TRUE(watch.touched());
}

INSTANTIATE_TEST_SUITE_P(Playlists, DisguisedPlaylistAvi,
                         ::testing::ValuesIn(test::disguisedPlaylists()),
                         [](const auto& info) { return std::string(info.param.name); });

// A real video of another kind under an AVI's name is no recording either.
TEST(AviFileFailures, OtherFormatUnderAviNameIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("film.avi");
    if (QProcess::execute("ffmpeg",
                          {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=9",
                           "-frames:v", "9", "-c:v", "mjpeg", "-f", "matroska", "-y", path}) != 0)
        GTEST_SKIP() << "ffmpeg command line not available";
    AviReader reader;
    Error error;
    EXPECT_FALSE(reader.open(path, {}, &error));
    EXPECT_TRUE(error.text.contains(QStringLiteral("不是 AVI 录像"))) << error.text.toStdString();
}

// Opening a long file without index stops when asked to.
TEST(CutOffAvi, OpeningCanBeCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.avi");
    ASSERT_TRUE(test::makeCutOffAvi(path, 150));
    AviReader reader;
    Error error;
    EXPECT_FALSE(reader.open(
        path, [] { return true; }, &error));
    EXPECT_FALSE(reader.isOpen());
}

} // namespace
} // namespace orvalo
