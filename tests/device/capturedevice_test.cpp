// CaptureDevice with real FFmpeg sources: listing, frames, photos, records,
// and failures that must neither hang nor pass for success.
#include "../store/testpictures.h"
#include "capturetesting.h"
#include "deviceui/capturedevice.h"
#include "playback/framerecordview.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace orvalo {
namespace {

bool connectSource(CaptureDevice& device, const QString& source)
{
    test::setSources(source);
    device.SetDeviceIndex(listSources().size());
    return test::waitUntil(
        [&] { return device.StartCapture(false, QString(), 66, false, false, false, -1); }, 10000);
}

TEST(CaptureDevice, ListsTwoPatternsByName)
{
    test::setSources(QStringLiteral("test:;test:smptebars:size=320x240"));
    CaptureDevice device;
    const int cameras = int(listV4l2CaptureNodes().size());
    EXPECT_EQ(device.DeviceCount(), cameras + 2);
    device.SetDeviceIndex(cameras + 2);
    EXPECT_EQ(device.DeviceIndex(), cameras + 2);
    EXPECT_EQ(device.DeviceName(), QStringLiteral("测试图案 smptebars 320x240"));
    device.SetDeviceIndex(cameras + 1);
    EXPECT_EQ(device.DeviceName(), QStringLiteral("测试图案 testsrc2 640x480"));
    EXPECT_TRUE(device.LastError().isEmpty()) << device.LastError().toStdString();
}

TEST(CaptureDevice, NothingConnectedRefusesEverything)
{
    CaptureDevice device;
    EXPECT_FALSE(device.SetPreview(true));
    EXPECT_FALSE(device.StartCapture(false, QString(), 66, false, false, false, -1));
    EXPECT_EQ(device.ShowCompressionDialog(), DialogResult::Refused);
    EXPECT_EQ(device.ShowFormatDialog(), DialogResult::Refused);
    EXPECT_EQ(device.ShowSourceDialog(), DialogResult::Refused);
    EXPECT_FALSE(device.SaveFrame(QStringLiteral("/tmp/never.bmp")));
    EXPECT_FALSE(device.LastError().isEmpty());
    device.SetDeviceIndex(99);
    EXPECT_EQ(device.DeviceIndex(), 0);
    EXPECT_FALSE(device.LastError().isEmpty());
}

// Arrival times of FrameArrived calls (steady clock), filled on the capture
// thread.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    void add()
    {
        std::scoped_lock lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
    }
    std::size_t count()
    {
        std::scoped_lock lock(mutex);
        return times.size();
    }
    void clear()
    {
        std::scoped_lock lock(mutex);
        times.clear();
    }
    // One frame per period at most: n frames span at least n - 2 periods
    // (the first and last may sit at the edges of their slots).
    bool noFasterThan(std::chrono::milliseconds period)
    {
        std::scoped_lock lock(mutex);
        if (times.size() < 3)
            return true;
        return times.back() - times.front() >= period * (std::int64_t(times.size()) - 2);
    }
};

// FrameArrived gets whole BMP images at the frame period, on another thread.
TEST(CaptureDevice, FrameArrivedDeliversPacedBmpImages)
{
    CaptureDevice device;
    Arrivals arrivals;
    std::atomic<bool> wellFormed{true};
    std::atomic<bool> offUiThread{true};
    QThread* ui = QThread::currentThread();
    device.setFrameArrived([&](std::span<const std::uint8_t> bmp) {
        offUiThread = offUiThread && QThread::currentThread() != ui;
        const auto view = viewBmp24(bmp, nullptr);
        const std::uint32_t size =
            bmp[2] | bmp[3] << 8 | bmp[4] << 16 | std::uint32_t(bmp[5]) << 24;
        wellFormed = wellFormed && view && view->width == 320 && view->height == 240 &&
                     view->stride < 0 && size == bmp.size() && bmp[10] == 54 &&
                     bmp.size() == 54 + 320 * 3 * 240;
        arrivals.add();
    });
    ASSERT_TRUE(connectSource(device, QStringLiteral("test:size=320x240:rate=30")));
    ASSERT_TRUE(device.StopCapture());
    arrivals.clear();
    // The pattern runs at 30 pictures a second; the capture takes one per 100 ms.
    ASSERT_TRUE(device.StartCapture(false, QString(), 100, false, false, false, -1));
    EXPECT_TRUE(test::waitUntil([&] { return arrivals.count() >= 20; }, 10000));
    ASSERT_TRUE(device.StopCapture());
    EXPECT_TRUE(arrivals.noFasterThan(std::chrono::milliseconds(100)));
    EXPECT_TRUE(wellFormed);
    EXPECT_TRUE(offUiThread);
}

TEST(CaptureDevice, SaveFrameWritesA24BitBmp)
{
    QTemporaryDir dir;
    CaptureDevice device;
    ASSERT_TRUE(connectSource(device, QStringLiteral("test:size=320x240")));
    const QString path = dir.filePath(QStringLiteral("照片.bmp"));
    ASSERT_TRUE(device.SaveFrame(path)) << device.LastError().toStdString();
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(image.depth(), 32); // Qt loads 24-bit BMPs as RGB32
    // testsrc2 is not uniform: a flipped or garbled picture would still be
    // found, so compare the top-left corner with the bottom-right.
    EXPECT_NE(image.pixel(5, 5), image.pixel(315, 235));
    EXPECT_FALSE(device.SaveFrame(dir.filePath(QStringLiteral("missing/x.bmp"))));
}

// Records of real frames drawn by ShowCompressedFrame match the frames.
TEST(CaptureDevice, CompressedFramesShowAtHighQuality)
{
    CaptureDevice camera;
    std::mutex mutex;
    std::vector<std::pair<std::vector<std::uint8_t>, QByteArray>> pairs; // frame, record
    camera.setFrameArrived([&](std::span<const std::uint8_t> bmp) {
        QByteArray record = camera.CompressFrame(bmp); // on the capture thread
        std::scoped_lock lock(mutex);
        pairs.emplace_back(std::vector<std::uint8_t>(bmp.begin(), bmp.end()), record);
    });
    ASSERT_TRUE(connectSource(camera, QStringLiteral("test:size=320x240")));
    test::waitUntil(
        [&] {
            std::scoped_lock lock(mutex);
            return pairs.size() >= 12;
        },
        5000);
    camera.StopCapture();
    std::scoped_lock lock(mutex);
    ASSERT_GE(pairs.size(), 12u);

    FrameRecordView view;
    view.resize(320, 240);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_FALSE(pairs[i].second.isEmpty()) << camera.LastError().toStdString();
        ASSERT_TRUE(view.ShowCompressedFrame(pairs[i].second)) << view.LastError().toStdString();
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_BGR888);
        const PixelRows shownView{shown.constBits(), shown.width(), shown.height(),
                                  shown.bytesPerLine()};
        const auto source = viewBmp24(pairs[i].first, nullptr);
        ASSERT_TRUE(source);
        EXPECT_GE(test::psnr(shownView, *source), 32.0) << "frame " << i;
    }
    EXPECT_FALSE(view.ShowCompressedFrame(QByteArray("CL not a record")));
    EXPECT_FALSE(view.LastError().isEmpty());
}

// A one-second video file plays as a camera, in a loop, at its own pace.
TEST(CaptureDevice, FileSourceLoops)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("一秒.mp4"));
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=20",
                           "-t", "1", "-c:v", "mpeg4", "-y", video}) != 0)
        GTEST_SKIP() << "ffmpeg command line not available";
    CaptureDevice device;
    Arrivals arrivals;
    device.setFrameArrived([&](std::span<const std::uint8_t>) { arrivals.add(); });
    ASSERT_TRUE(connectSource(device, QStringLiteral("file:") + video))
        << device.LastError().toStdString();
    ASSERT_TRUE(device.StopCapture());
    arrivals.clear();
    // Ten pictures a second from a file of twenty: thirty pictures need the
    // file three times, and come no faster than the file's own pace.
    ASSERT_TRUE(device.StartCapture(false, QString(), 100, false, false, false, -1));
    EXPECT_TRUE(test::waitUntil([&] { return arrivals.count() >= 30; }, 15000));
    device.StopCapture();
    EXPECT_TRUE(arrivals.noFasterThan(std::chrono::milliseconds(100)));
    EXPECT_TRUE(device.SetPreview(true));
}

// A source that cannot work gives LastError and false within seconds.
class BrokenSource : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenSource, FailsQuicklyWithAReason)
{
    CaptureDevice device;
    test::setSources(QString::fromUtf8(GetParam()));
    device.SetDeviceIndex(listSources().size());
    EXPECT_TRUE(test::waitUntil([&] { return !device.SetPreview(true); }, 5000));
    EXPECT_FALSE(device.LastError().isEmpty());
    EXPECT_FALSE(device.StartCapture(false, QString(), 66, false, false, false, -1));
}

INSTANTIATE_TEST_SUITE_P(Sources, BrokenSource,
                         ::testing::Values("file:/nonexistent/video.mp4", "bogus://source",
                                           "http://127.0.0.1:9/none.mjpg",
                                           "rtsp://127.0.0.1:9/none", "test:nosuchpattern"));

// A network camera whose server goes away: the control notices, says so and
// keeps trying in the background without blocking the window.
TEST(CaptureDevice, NetworkSourceWhoseServerStops)
{
    test::LocalMjpegCamera camera;
    if (!camera.started())
        GTEST_SKIP() << "ffmpeg command line not available";

    CaptureDevice device;
    ASSERT_TRUE(connectSource(device, camera.url())) << device.LastError().toStdString();
    ASSERT_TRUE(device.SetPreview(true, 66));
    camera.stop();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::waitUntil([&] { return !device.SetPreview(true); }, 8000));
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_FALSE(device.LastError().isEmpty());
    clock.restart();
    device.SetDeviceIndex(0); // disconnecting does not wait on the dead server
    EXPECT_LT(clock.elapsed(), 2000);
}

} // namespace
} // namespace orvalo
