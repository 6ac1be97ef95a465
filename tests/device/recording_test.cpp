// AVI recordings from a test pattern: the file is complete and plays however
// the capture ends, and every offered compressor writes a playable file.
#include "device/capturedevice.h"
#include "capturetesting.h"

#include <gtest/gtest.h>

namespace orvalo {
namespace {

constexpr int kPeriodMs = 66;

// Connects `device` to a 640x480 test pattern and waits until it delivers.
bool connectPattern(CaptureDevice& device)
{
    test::setSources(QStringLiteral("test:size=640x480"));
    device.SetDeviceIndex(1);
    return test::waitUntil(
               [&] {
                   return device.StartCapture(false, QString(), kPeriodMs, false, false, false, -1);
               },
               10000) &&
           device.StopCapture();
}

enum class Ending { StopCapture, TimeLimit, DestroyControl };

class TenSecondRecording : public ::testing::TestWithParam<Ending> {};

TEST_P(TenSecondRecording, IsCompleteAndPlays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("录像.avi"));
    auto device = std::make_unique<CaptureDevice>();
    device->resize(320, 240);
    ASSERT_TRUE(connectPattern(*device)) << device->LastError().toStdString();
    ASSERT_TRUE(device->SetPreview(true, 66));
    device->setAviCompressor(VideoCodecChoice::H264);

    const Ending ending = GetParam();
    bool ended = false;
    QObject::connect(device.get(), &CaptureDevice::captureEnded, [&] { ended = true; });
    ASSERT_TRUE(device->StartCapture(false, path, kPeriodMs, false, false, false,
                                     ending == Ending::TimeLimit ? 10 : -1))
        << device->LastError().toStdString();
    if (ending == Ending::TimeLimit) {
        EXPECT_TRUE(test::waitUntil([&] { return ended; }, 15000));
        EXPECT_FALSE(device->isCapturing());
    } else {
        test::waitFor(10000);
        if (ending == Ending::StopCapture)
            EXPECT_TRUE(device->StopCapture());
        else
            device.reset();
    }

    const test::ProbeResult probe = test::probeAvi(path);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_NEAR(probe.frames, 150, 15);
    EXPECT_NEAR(probe.duration, 10.0, 1.0);
    EXPECT_TRUE(probe.hasIndex);
    EXPECT_TRUE(probe.decodesClean);
}

INSTANTIATE_TEST_SUITE_P(Endings, TenSecondRecording,
                         ::testing::Values(Ending::StopCapture, Ending::TimeLimit,
                                           Ending::DestroyControl),
                         [](const auto& info) {
                             switch (info.param) {
                             case Ending::StopCapture:
                                 return "StopCapture";
                             case Ending::TimeLimit:
                                 return "TimeLimit";
                             default:
                                 return "DestroyControl";
                             }
                         });

class CompressorRecording : public ::testing::TestWithParam<VideoCodecInfo> {};

TEST_P(CompressorRecording, WritesAPlayableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.avi"));
    CaptureDevice device;
    ASSERT_TRUE(connectPattern(device)) << device.LastError().toStdString();
    device.setAviCompressor(GetParam().choice);
    ASSERT_TRUE(device.StartCapture(false, path, kPeriodMs, false, false, false, 2));
    EXPECT_TRUE(test::waitUntil([&] { return !device.isCapturing(); }, 6000));

    const test::ProbeResult probe = test::probeAvi(path);
    const char* expected[] = {"h264", "mjpeg", "mpeg4", "ffv1", "rawvideo"};
    EXPECT_EQ(probe.codec, expected[int(GetParam().choice)]);
    EXPECT_NEAR(probe.frames, 30, 5);
    EXPECT_TRUE(probe.hasIndex);
    EXPECT_TRUE(probe.decodesClean);
}

INSTANTIATE_TEST_SUITE_P(Available, CompressorRecording,
                         ::testing::ValuesIn(availableVideoCodecs()),
                         [](const auto& info) { return std::string(info.param.encoderName); });

TEST(Recording, UnwritableFileIsRefused)
{
    CaptureDevice device;
    ASSERT_TRUE(connectPattern(device));
    EXPECT_FALSE(device.StartCapture(false, QStringLiteral("/nonexistent-dir/x.avi"), kPeriodMs,
                                     false, false, false, -1));
    EXPECT_FALSE(device.LastError().isEmpty());
    EXPECT_FALSE(device.isCapturing());
}

} // namespace
} // namespace orvalo
