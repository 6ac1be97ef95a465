// AVI recordings from a test pattern: the file is complete and plays however
// the capture ends, and every offered compressor writes a playable file.
#include "capturetesting.h"
#include "core/background.h"
#include "deviceui/capturedevice.h"

#include <QSignalSpy>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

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

// Ten seconds at 66 ms are 151 picture slots. The file holds every picture
// the capture handed on (FrameArrived sees each written picture), at the
// frame period, with its index.
TEST_P(TenSecondRecording, IsCompleteAndPlays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("录像.avi"));
    auto device = std::make_unique<CaptureDevice>();
    device->resize(320, 240);
    ASSERT_TRUE(connectPattern(*device)) << device->LastError().toStdString();
    ASSERT_TRUE(device->SetPreview(true, 66));
    device->setAviCompressor(VideoCodecChoice::H264);
    std::atomic<int> written{0};
    device->setFrameArrived([&](std::span<const std::uint8_t>) { ++written; });

    const Ending ending = GetParam();
    QSignalSpy started(device.get(), &CaptureDevice::captureStarted);
    QSignalSpy ended(device.get(), &CaptureDevice::captureEnded);
    QSignalSpy finished(device.get(), &CaptureDevice::fileFinished);
    ASSERT_TRUE(device->StartCapture(false, path, kPeriodMs, false, false, false,
                                     ending == Ending::TimeLimit ? 10 : -1))
        << device->LastError().toStdString();
    const std::optional<Error> start = test::waitForSignalOf(started, path);
    ASSERT_TRUE(start.has_value());
    ASSERT_FALSE(start->failed()) << start->text.toStdString();
    if (ending == Ending::TimeLimit) {
        EXPECT_TRUE(test::waitUntil([&] { return ended.count() == 1; }, 20000));
        EXPECT_FALSE(ended.at(0).at(0).value<Error>().failed());
        EXPECT_FALSE(device->isCapturing());
        EXPECT_EQ(finished.count(), 1); // before captureEnded
    } else {
        ASSERT_TRUE(test::waitUntil([&] { return written.load() >= 151; }, 30000));
        if (ending == Ending::StopCapture) {
            EXPECT_TRUE(device->StopCapture());
            const std::optional<Error> finish = test::waitForSignalOf(finished, path);
            ASSERT_TRUE(finish.has_value());
            EXPECT_FALSE(finish->failed()) << finish->text.toStdString();
        } else {
            device.reset();
            waitForBackgroundWork();
        }
    }

    const test::ProbeResult probe = test::probeAvi(path);
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_GE(probe.frames, written.load());
    EXPECT_LE(probe.frames, written.load() + 1); // one may be written as the stop comes
    EXPECT_NEAR(probe.duration, probe.frames * kPeriodMs / 1000.0, 0.5);
    if (ending == Ending::TimeLimit) {
        EXPECT_NEAR(probe.frames, 151, 3);
    }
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
    QSignalSpy ended(&device, &CaptureDevice::captureEnded);
    ASSERT_TRUE(device.StartCapture(false, path, kPeriodMs, false, false, false, 2));
    EXPECT_TRUE(test::waitUntil([&] { return ended.count() == 1; }, 10000));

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

// A capture continued into new files loses no picture at a hand-over: the
// next file exists before the previous one is finished, every picture the
// capture wrote (FrameArrived sees each) is in one of the files, and the
// first picture of a file follows the last of the previous one by about
// one frame period (the files' frame counts mark where each hand-over fell).
TEST(Recording, ContinueCaptureHandsOverWithoutAGap)
{
    QTemporaryDir dir;
    CaptureDevice device;
    ASSERT_TRUE(connectPattern(device)) << device.LastError().toStdString();
    device.setAviCompressor(VideoCodecChoice::Mjpeg);
    // The capture thread's times of the written pictures.
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times; // guarded by mutex
    const auto writtenCount = [&] {
        std::scoped_lock lock(mutex);
        return int(times.size());
    };
    device.setFrameArrived([&](const ArrivedFrame&) {
        std::scoped_lock lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
    });
    QSignalSpy started(&device, &CaptureDevice::captureStarted);
    QSignalSpy finished(&device, &CaptureDevice::fileFinished);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("接续%1.avi").arg(i));
        const int before = writtenCount();
        ASSERT_TRUE(i == 0
                        ? device.StartCapture(false, paths[i], kPeriodMs, false, false, false, -1)
                        : device.ContinueCapture(paths[i]))
            << device.LastError().toStdString();
        const std::optional<Error> start = test::waitForSignalOf(started, paths[i]);
        ASSERT_TRUE(start.has_value());
        ASSERT_FALSE(start->failed()) << start->text.toStdString();
        EXPECT_TRUE(device.isCapturing());
        if (i > 0) {
            // The previous file is finished after the switch.
            const std::optional<Error> finish = test::waitForSignalOf(finished, paths[i - 1]);
            ASSERT_TRUE(finish.has_value());
            EXPECT_FALSE(finish->failed()) << finish->text.toStdString();
            EXPECT_LE(QFileInfo(paths[i]).birthTime(), QFileInfo(paths[i - 1]).lastModified());
        }
        ASSERT_TRUE(test::waitUntil([&] { return writtenCount() >= before + 15; }, 20000));
    }
    EXPECT_TRUE(device.StopCapture());
    ASSERT_TRUE(test::waitForSignalOf(finished, paths.last()).has_value());
    device.setFrameArrived(CaptureDevice::FrameHandler());

    int total = 0;
    std::vector<int> boundaries;
    for (const QString& path : paths) {
        const test::ProbeResult probe = test::probeAvi(path);
        EXPECT_TRUE(probe.decodesClean) << path.toStdString();
        EXPECT_TRUE(probe.hasIndex) << path.toStdString();
        EXPECT_GE(probe.frames, 15) << path.toStdString();
        total += probe.frames;
        boundaries.push_back(total);
    }
    std::scoped_lock lock(mutex);
    ASSERT_EQ(total, int(times.size()));
    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
        const auto gap = times[std::size_t(boundaries[k])] - times[std::size_t(boundaries[k]) - 1];
        // One frame period, with room for a busy machine; a pause between
        // the files would be seconds.
        EXPECT_LT(gap, std::chrono::milliseconds(4 * kPeriodMs)) << "after file " << k;
    }
}

// A file that cannot be made: the start says so (with a code the window can
// decide on), nothing records and no file is left.
TEST(Recording, UnwritableFileIsRefused)
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    struct Case {
        QString path;
        ErrorCode code;
    };
    const Case cases[] = {{QStringLiteral("/nonexistent-dir/x.avi"), ErrorCode::NotFound},
                          {dir.filePath(QStringLiteral("x.avi")), ErrorCode::AccessDenied}};
    CaptureDevice device;
    ASSERT_TRUE(connectPattern(device));
    for (const Case& c : cases) {
        if (c.code == ErrorCode::AccessDenied && geteuid() == 0)
            continue; // root writes into a read-only folder
        QSignalSpy started(&device, &CaptureDevice::captureStarted);
        ASSERT_TRUE(device.StartCapture(false, c.path, kPeriodMs, false, false, false, -1));
        const std::optional<Error> start = test::waitForSignalOf(started, c.path);
        ASSERT_TRUE(start.has_value());
        const Error error = *start;
        EXPECT_EQ(error.code, c.code) << error.text.toStdString();
        EXPECT_FALSE(error.text.isEmpty());
        EXPECT_EQ(device.LastError(), error.text);
        EXPECT_FALSE(device.isCapturing());
        EXPECT_FALSE(QFile::exists(c.path));
    }
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
} // namespace orvalo
