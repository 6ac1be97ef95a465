// Pictures decoded at a fraction of their size for the preview, and the
// full-size ones kept for whatever stores them.
#include "capturetesting.h"

#include "device/capturedevice.h"
#include "device/sourcelist.h"
#include "device/sourcereader.h"
#include "media/bitmap.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvalo {
namespace {

// A 320 x 240 video file of `codec` with `frames` pictures; empty when the
// ffmpeg command line is missing.
QString makeVideo(const QTemporaryDir& dir, const QString& codec, int frames)
{
    const QString path = dir.filePath(codec + QStringLiteral(".avi"));
    const int rc =
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=10",
                           "-frames:v", QString::number(frames), "-c:v", codec, "-y", path});
    return rc == 0 ? path : QString();
}

struct ReductionCase {
    const char* name;
    const char* codec;
    int level;
    bool reducible; // the decoder can make reduced pictures of this codec
};

class ReducedDecoding : public ::testing::TestWithParam<ReductionCase> {};

// The decoder is chosen picture by picture from the answer given once the
// picture's data is in: reduced pictures come at 1/2^level of the size,
// the others (and every picture of a codec that cannot) at full size.
TEST_P(ReducedDecoding, EachPictureAtTheSizeAskedFor)
{
    const ReductionCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = makeVideo(dir, QString::fromLatin1(c.codec), 8);
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg command line not available";
    std::atomic<bool> stop{false};
    const SourceSpec source = sourceFromText(QStringLiteral("file:") + path);
    SourceReader reader(source, stop); // keeps a reference to both
    std::string error;
    ASSERT_TRUE(reader.open(&error)) << error;
    EXPECT_EQ(reader.maxReduction() > 0, c.reducible);
    reader.setReduction(c.level);

    const bool reducedWanted[] = {true, false, true, true, false, false, true, false};
    for (const bool reduced : reducedWanted) {
        ASSERT_EQ(reader.next(&error, [reduced] { return reduced; }), SourceReader::Result::Picture)
            << error;
        const bool small = reduced && c.reducible;
        EXPECT_EQ(reader.picture()->width, small ? 320 >> c.level : 320);
        EXPECT_EQ(reader.picture()->height, small ? 240 >> c.level : 240);
        EXPECT_EQ(reader.pictureIsFullSize(), !small);
    }
    EXPECT_EQ(reader.next(&error, [] { return true; }), SourceReader::Result::End);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReducedDecoding,
                         ::testing::Values(ReductionCase{"mjpegHalf", "mjpeg", 1, true},
                                           ReductionCase{"mjpegEighth", "mjpeg", 3, true},
                                           ReductionCase{"mpeg4", "mpeg4", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A capture without a file hands the FrameArrived handler only the frames
// it says it wants, each a whole full-size picture, while the preview
// runs on reduced ones.
TEST(FrameWanted, HandlerGetsOnlyWantedFullSizeFrames)
{
    QTemporaryDir dir;
    const QString path = makeVideo(dir, QStringLiteral("mjpeg"), 20);
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg command line not available";
    CaptureDevice device;
    device.resize(100, 75); // reduced pictures still fill it
    device.show();
    std::atomic<bool> wanted{false};
    std::atomic<int> asked{0};
    std::atomic<int> arrived{0};
    std::atomic<bool> fullSize{true};
    device.setFrameWanted([&] {
        ++asked;
        return wanted.load();
    });
    device.setFrameArrived([&](std::span<const std::uint8_t> bmp) {
        const auto view = parseBmp(bmp, nullptr);
        fullSize = fullSize && view && view->width == 320 && view->height == 240;
        ++arrived;
    });
    test::setSources(QStringLiteral("file:") + path);
    device.SetDeviceIndex(listSources().size());
    ASSERT_TRUE(test::waitUntil(
        [&] { return device.StartCapture(false, QString(), 10, false, false, false, -1); }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return asked.load() >= 10; }, 10000));
    EXPECT_EQ(arrived.load(), 0);

    wanted = true;
    EXPECT_TRUE(test::waitUntil([&] { return arrived.load() >= 5; }, 10000));
    device.StopCapture();
    EXPECT_TRUE(fullSize);
}

} // namespace
} // namespace orvalo
