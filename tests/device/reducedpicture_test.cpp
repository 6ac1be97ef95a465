// Pictures decoded at a fraction of their size for the preview, and the
// full-size ones kept for whatever stores them.
#include "capturetesting.h"

#include "deviceui/capturedevice.h"
#include "device/capturesession.h"
#include "device/sourcelist.h"
#include "device/sourcereader.h"
#include "media/bitmap.h"

#include <QWidget>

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
    bool intraOnly; // every picture stands alone: it can be skipped or reduced
};

class ReducedDecoding : public ::testing::TestWithParam<ReductionCase> {};

// The decoder is chosen picture by picture from the answer given once the
// picture's data is in: reduced pictures come at 1/2^level of the size, the
// others at full size, and pictures nobody uses are not decoded at all. A
// codec whose pictures depend on each other decodes every one in full.
TEST_P(ReducedDecoding, EachPictureAsItIsUsed)
{
    using Use = SourceReader::PictureUse;
    const ReductionCase& c = GetParam();
    const Use uses[] = {Use::Reduced, Use::Full, Use::None,    Use::Reduced, Use::None, Use::None,
                        Use::Full,    Use::None, Use::Reduced, Use::Full,    Use::None, Use::Full};
    constexpr int kPictures = int(std::size(uses));
    QTemporaryDir dir;
    const QString path = makeVideo(dir, QString::fromLatin1(c.codec), kPictures);
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg command line not available";
    std::atomic<bool> stop{false};
    const SourceSpec source = sourceFromText(QStringLiteral("file:") + path);
    SourceReader reader(source, stop); // keeps a reference to both
    Error error;
    ASSERT_TRUE(reader.open(&error)) << error.text.toStdString();
    EXPECT_EQ(reader.maxReduction() > 0, c.intraOnly);
    reader.setReduction(c.level);

    int asked = 0;
    const auto use = [&] { return uses[asked++]; };
    int expected = 0; // the picture that should come next
    for (;;) {
        while (c.intraOnly && expected < kPictures && uses[expected] == Use::None)
            ++expected;
        if (expected == kPictures)
            break;
        ASSERT_EQ(reader.next(&error, use), SourceReader::Result::Picture)
            << error.text.toStdString();
        EXPECT_EQ(reader.pictureTimeUs(), expected * 100'000LL) << "picture " << expected;
        const bool small = uses[expected] != Use::Full && c.intraOnly;
        EXPECT_EQ(reader.picture()->width, small ? 320 >> c.level : 320);
        EXPECT_EQ(reader.picture()->height, small ? 240 >> c.level : 240);
        EXPECT_EQ(reader.pictureIsFullSize(), !small);
        ++expected;
    }
    EXPECT_EQ(reader.next(&error, [] { return Use::Full; }), SourceReader::Result::End);
    EXPECT_EQ(asked, kPictures); // asked once a picture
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
        const auto view = viewBmp24(bmp, nullptr);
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

// A live camera whose preview nobody sees (the window hidden) decodes only
// what is kept, and that still arrives whole at the capture's rate.
TEST(FrameWanted, HiddenLiveCameraStillCapturesFullSizeFrames)
{
    test::LocalMjpegCamera camera;
    if (!camera.started())
        GTEST_SKIP() << "ffmpeg command line not available";
    CaptureDevice device; // never shown: no preview is made
    std::atomic<int> arrived{0};
    std::atomic<bool> fullSize{true};
    device.setFrameWanted([] { return true; });
    device.setFrameArrived([&](std::span<const std::uint8_t> bmp) {
        const auto view = viewBmp24(bmp, nullptr);
        fullSize = fullSize && view && view->width == 320 && view->height == 240;
        ++arrived;
    });
    test::setSources(camera.url());
    device.SetDeviceIndex(listSources().size());
    ASSERT_TRUE(test::waitUntil(
        [&] { return device.StartCapture(false, QString(), 100, false, false, false, -1); }, 10000))
        << device.LastError().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return arrived.load() >= 10; }, 10000));
    device.StopCapture();
    EXPECT_TRUE(fullSize);
}

// A minimised window whose panes are watched (the motion check) still gets
// fresh pictures of a live camera, at the slower pace it is given.
TEST(FrameWanted, MinimisedWatchedControlKeepsGettingPictures)
{
    test::LocalMjpegCamera camera;
    if (!camera.started())
        GTEST_SKIP() << "ffmpeg command line not available";
    QWidget window;
    window.resize(200, 150);
    auto* device = new CaptureDevice(&window);
    device->resize(160, 120);
    device->setPreviewWhenMinimized(true);
    window.show();
    test::setSources(camera.url());
    device->SetDeviceIndex(listSources().size());
    ASSERT_TRUE(test::waitUntil([&] { return device->SetPreview(true, 66); }, 10000))
        << device->LastError().toStdString();
    const auto shown = [&] { return device->grab().toImage(); };
    ASSERT_TRUE(test::waitUntil([&] { return shown().pixel(80, 60) != qRgb(0, 0, 0); }, 10000));

    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    const QImage before = shown();
    EXPECT_TRUE(test::waitUntil([&] { return shown() != before; }, 10000));
}

struct FollowCase {
    const char* name;
    bool fromFullPictures;
    int previewPeriodMs;
    bool expectReduced; // some preview was made from a picture decoded for it alone
};

class PreviewsOfAnUnseenView : public ::testing::TestWithParam<FollowCase> {};

// A view nobody sees but a watcher reads (a minimised surveillance window)
// gets its previews from the pictures decoded in full anyway: none of a live
// camera's pictures is decoded for the preview alone. Without that, previews
// this small come from reduced pictures decoded for them (the control case
// shows the test can tell: at twice the pace of the full-size refresh, some
// previews must come from pictures decoded for them).
TEST_P(PreviewsOfAnUnseenView, ComeFromFullPicturesWhenAsked)
{
    test::LocalMjpegCamera camera;
    if (!camera.started())
        GTEST_SKIP() << "ffmpeg command line not available";
    const auto failure = std::make_shared<SharedError>();
    CaptureSession session(sourceFromText(camera.url()), failure,
                           [](const Error&, std::unique_ptr<AviRecorder>) {});
    session.setPreviewPeriod(GetParam().previewPeriodMs);
    session.setPreviewSize(QSize(80, 60)); // a quarter of 320 x 240: reduced pictures fill it
    session.setPreviewsFromFullPictures(GetParam().fromFullPictures);
    std::shared_ptr<const PreviewPicture> last;
    int previews = 0;
    int reduced = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::shared_ptr<const PreviewPicture> newest = session.newestPreview();
            if (newest && newest != last) {
                last = newest;
                ++previews;
                reduced += newest->fromFullPicture ? 0 : 1;
            }
            return previews >= 12;
        },
        20000))
        << failure->get().text.toStdString();
    EXPECT_EQ(reduced > 0, GetParam().expectReduced) << reduced << " of " << previews;
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewsOfAnUnseenView,
                         ::testing::Values(FollowCase{"fromFullPictures", true, 200, false},
                                           FollowCase{"anyPicture", false, 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
