// CaptureDevice where things go wrong or change under it: a source switch
// while a picture is shown or a file recorded, dialogs cancelled or refused,
// a dead source, and the picture's proportions.
#include "capturetesting.h"
#include "core/background.h"
#include "deviceui/capturedevice.h"
#include "support/devicedialogs.h"
#include "support/dialogs.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace orvalo {
namespace {

const QString kTwoPatterns = QStringLiteral("test:size=320x240;test:smptebars:size=160x120");

// Connects `device` to the last of `sources` and waits for its picture.
bool previewLast(CaptureDevice& device, const QString& sources)
{
    test::setSources(sources);
    device.SetDeviceIndex(listSources().size());
    return test::waitUntil(
        [&] {
            return device.SetPreview(true, 40) &&
                   device.sourceState() == CaptureDevice::SourceState::Running;
        },
        10000);
}

int indexOf(const QString& text)
{
    const QList<SourceSpec> sources = listSources();
    for (int i = 0; i < sources.size(); ++i)
        if (sources[i].text == text)
            return i + 1;
    return 0;
}

bool isDark(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// The shown picture shares ownership of its pixels: switching the source
// (which ends the session that made them) and drawing at once must read
// nothing freed. The sanitizer build catches the old fault here.
TEST(DeviceFaults, SourceSwitchWhileShowingAPicture)
{
    CaptureDevice device;
    device.resize(320, 240);
    device.show();
    ASSERT_TRUE(previewLast(device, kTwoPatterns));
    ASSERT_TRUE(test::waitUntil([&] { return !isDark(device.grab().toImage().pixel(160, 60)); },
                                5000)); // a picture is shown
    for (int round = 0; round < 3; ++round) {
        device.SetDeviceIndex(indexOf(QStringLiteral("test:size=320x240")));
        device.grab(); // draws whatever it holds now
        device.SetDeviceIndex(indexOf(QStringLiteral("test:smptebars:size=160x120")));
        device.grab();
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return device.sourceState() == CaptureDevice::SourceState::Running; }, 10000));
}

// The picture keeps its proportions: a 4:3 picture in a wide control has
// black bars left and right, and its own colours in the middle.
TEST(DeviceFaults, PictureKeepsItsAspectRatio)
{
    CaptureDevice device;
    device.resize(480, 180);
    device.show();
    ASSERT_TRUE(previewLast(device, QStringLiteral("test:smptebars:size=320x240")));
    ASSERT_TRUE(
        test::waitUntil([&] { return !isDark(device.grab().toImage().pixel(240, 90)); }, 5000));
    const QImage shown = device.grab().toImage();
    // 180 high at 4:3 is 240 wide, from x = 120 to 360.
    EXPECT_TRUE(isDark(shown.pixel(60, 90)));
    EXPECT_TRUE(isDark(shown.pixel(420, 90)));
    EXPECT_FALSE(isDark(shown.pixel(130, 40)));
    EXPECT_FALSE(isDark(shown.pixel(350, 40)));
}

struct RectCase {
    QSize control;
    QSize picture;
    QRect expected;
};

class PictureRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(PictureRect, FitsCentred)
{
    EXPECT_EQ(CaptureDevice::pictureRect(GetParam().control, GetParam().picture),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureRect,
    ::testing::Values(RectCase{{480, 180}, {320, 240}, {120, 0, 240, 180}}, // bars left, right
                      RectCase{{320, 480}, {320, 240}, {0, 120, 320, 240}}, // bars top, bottom
                      RectCase{{640, 480}, {320, 240}, {0, 0, 640, 480}},   // same shape
                      RectCase{{190, 140}, {640, 480}, {2, 0, 186, 140}},   // a pane
                      RectCase{{200, 100}, {0, 0}, {0, 0, 200, 100}}));     // nothing yet

// A new source in the source dialog during a recording: the file so far is
// finished and plays; the device says the source changed while capturing.
TEST(DeviceFaults, SourceDialogDuringARecordingFinishesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.avi"));
    CaptureDevice device;
    ASSERT_TRUE(previewLast(device, kTwoPatterns));
    QSignalSpy started(&device, &CaptureDevice::captureStarted);
    QSignalSpy finished(&device, &CaptureDevice::fileFinished);
    QSignalSpy changed(&device, &CaptureDevice::sourceChanged);
    ASSERT_TRUE(device.StartCapture(false, path, 66, false, false, false, -1));
    const std::optional<Error> start = test::waitForSignalOf(started, path);
    ASSERT_TRUE(start && !start->failed());
    test::waitUntil([] { return false; }, 1000); // a second of pictures

    EXPECT_EQ(test::answerDeviceDialog(device, &CaptureDevice::ShowSourceDialog, 1),
              DialogResult::Accepted);
    EXPECT_EQ(device.DeviceIndex(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool()); // it was capturing
    EXPECT_FALSE(device.isCapturing());
    const std::optional<Error> finish = test::waitForSignalOf(finished, path);
    ASSERT_TRUE(finish && !finish->failed());
    const test::ProbeResult probe = test::probeAvi(path);
    EXPECT_GT(probe.frames, 5);
    EXPECT_TRUE(probe.hasIndex);
    EXPECT_TRUE(probe.decodesClean);
}

// Cancel is not a refusal, and cancelling changes nothing; the compressor
// dialog works whenever a source is connected.
TEST(DeviceFaults, DialogsSayCancelledAndChangeNothing)
{
    CaptureDevice device;
    ASSERT_TRUE(previewLast(device, kTwoPatterns));
    const int index = device.DeviceIndex();
    ASSERT_TRUE(device.StartCapture(false, QString(), 66, false, false, false, -1));
    QSignalSpy changed(&device, &CaptureDevice::sourceChanged);

    EXPECT_EQ(test::answerDeviceDialog(device, &CaptureDevice::ShowSourceDialog, -1),
              DialogResult::Cancelled);
    EXPECT_EQ(test::answerDeviceDialog(device, &CaptureDevice::ShowCompressionDialog, -1),
              DialogResult::Cancelled);
    EXPECT_EQ(device.DeviceIndex(), index);
    EXPECT_TRUE(device.isCapturing());
    EXPECT_EQ(changed.count(), 0);

    const VideoCodecChoice codec = device.aviCompressor();
    EXPECT_EQ(test::answerDeviceDialog(device, &CaptureDevice::ShowCompressionDialog, 0),
              DialogResult::Accepted);
    EXPECT_EQ(device.aviCompressor(), codec);
    // The same source again reconnects nothing.
    EXPECT_EQ(test::answerDeviceDialog(device, &CaptureDevice::ShowSourceDialog, index),
              DialogResult::Accepted);
    EXPECT_TRUE(device.isCapturing());
    EXPECT_EQ(changed.count(), 0);
    // A test pattern has no formats to choose: that is a refusal.
    EXPECT_EQ(device.ShowFormatDialog(), DialogResult::Refused);
}

// A dialog opens and the call returns at once, without an event loop of
// its own; a device that goes while its dialog is open takes the dialog
// with it and answers nothing.
TEST(DeviceFaults, DialogsReturnAtOnceAndGoWithTheDevice)
{
    const test::ShowDialog dialogs[] = {&CaptureDevice::ShowSourceDialog,
                                        &CaptureDevice::ShowCompressionDialog};
    for (const test::ShowDialog show : dialogs) {
        auto* device = new CaptureDevice;
        ASSERT_TRUE(previewLast(*device, kTwoPatterns));
        QSignalSpy changed(device, &CaptureDevice::sourceChanged);
        int answers = 0;
        const int level = QThread::currentThread()->loopLevel();
        int levelInDialog = -1;
        // Looks from the event loop: the dialog is up, at the test's own
        // loop level; left unanswered.
        auto seen = test::whenShownMatching<QDialog>(test::isPlainDialog, [&](QDialog*) {
            levelInDialog = QThread::currentThread()->loopLevel();
        });
        QDialog* dialog = test::opensDialogAndReturns([&] {
            EXPECT_EQ((device->*show)([&](DialogResult) { ++answers; }), DialogResult::Opened);
        });
        ASSERT_NE(dialog, nullptr) << "the call came back only once its dialog was answered";
        QPointer<QDialog> open(dialog);
        ASSERT_TRUE(test::waitUntil([&] { return seen->done(); }, 10000));
        EXPECT_EQ(levelInDialog, level);
        EXPECT_EQ(dialog->parentWidget(), device);
        delete device;
        EXPECT_TRUE(open.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers, 0);
        EXPECT_EQ(changed.count(), 0);
    }
}

// A source that does not answer: the device says so (state, signal, reason
// drawn over the picture) and keeps trying.
TEST(DeviceFaults, DeadSourceShowsWhyOverThePicture)
{
    CaptureDevice device;
    device.resize(320, 240);
    QSignalSpy state(&device, &CaptureDevice::sourceStateChanged);
    test::setSources(QStringLiteral("http://127.0.0.1:9/none.mjpg"));
    device.SetDeviceIndex(listSources().size());
    ASSERT_TRUE(test::waitUntil(
        [&] { return device.sourceState() == CaptureDevice::SourceState::Failed; }, 10000));
    EXPECT_TRUE(test::waitUntil([&] { return state.count() > 0; }, 2000));
    EXPECT_EQ(device.lastFailure().code, ErrorCode::SourceFailed);
    EXPECT_TRUE(device.LastError().contains(QStringLiteral("正在重新连接")));
    // Light text on the dark picture, in its middle.
    const QImage shown = device.grab().toImage();
    int light = 0;
    for (int y = 80; y < 160; ++y)
        for (int x = 20; x < 300; ++x)
            light += qGray(shown.pixel(x, y)) > 200;
    EXPECT_GT(light, 50);
    EXPECT_FALSE(device.SaveFrame(QStringLiteral("/tmp/never.bmp")));
}

} // namespace
} // namespace orvalo
