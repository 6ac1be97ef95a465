// The user's own webcam through the real windows: a camera another program
// holds, one pulled out and plugged back in (during the preview and during
// a recording), and one plugged in while the window is open. Each case runs
// in a child of this test with the test camera preloaded (see
// testcamerachild.h) and ends with the window closed.
#include "support/testcamera/testcamerachild.h"
#include "webcamtesting.h"

#include "capture/capturewindow.h"
#include "core/appstate.h"
#include "device/v4l2mode.h"
#include "deviceui/capturedevice.h"
#include "playback/avireader.h"
#include "skin/skinengine.h"
#include "support/devicedialogs.h"
#include "support/dialogs.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"
#include "surveillance/surveillancewindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct AviProbe {
    int indexed = -1; // frames the file's headers say it has (empty ones too)
    int decoded = -1; // pictures a decoder reads to its end
    bool clean = false;
};

AviProbe probeAvi(const QString& path)
{
    AviProbe result;
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=nb_frames,nb_read_frames", "-of", "default=nw=1", path});
    if (!probe.waitForFinished(60000))
        return result;
    result.clean = probe.exitCode() == 0 && probe.readAllStandardError().trimmed().isEmpty();
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("nb_frames="))
            result.indexed = line.mid(10).toInt();
        else if (line.startsWith("nb_read_frames="))
            result.decoded = line.mid(15).toInt();
    }
    return result;
}

} // namespace

// A camera in use by another program, refused at open or when it starts
// streaming: the picture area and the status line say so, 拍照 stays off, a
// recording asked for waits (its button calls it off, nothing records);
// once the camera is free, the preview and the waiting recording start by
// themselves. A window closed while the camera is held closes at once.
TESTCAMERA_TEST(WebcamCaptureWindow, CameraInUseIsShownAndTakenUpWhenFree)
{
    for (const char* fault : {"busy-open", "busy-stream"}) {
        SCOPED_TRACE(fault);
        rig.setFaults(QStringLiteral("video40 %1\n").arg(fault));
        {
            CameraWindow closedWhileHeld;
            ASSERT_TRUE(waitUntil([&] { return closedWhileHeld.status().contains(kBusy); }, 20000))
                << closedWhileHeld.status().toStdString();
            EXPECT_TRUE(closedWhileHeld.close());
        }
        CameraWindow window;
        ASSERT_TRUE(waitUntil([&] { return window.status().contains(kBusy); }, 20000))
            << window.status().toStdString();
        CaptureDevice* v1 = window.ui().V1;
        EXPECT_EQ(v1->sourceState(), CaptureDevice::SourceState::Failed);
        EXPECT_TRUE(v1->statusText().contains(kBusy)) << v1->statusText().toStdString();
        EXPECT_EQ(v1->lastFailure().code, ErrorCode::Busy);
        EXPECT_FALSE(window.ui().拍照->isEnabled());

        // The start waits for the camera, trying again from the event loop;
        // a timer sees what the window says meanwhile and then frees the
        // camera, the way the other program would.
        QString waiting;
        QString caption;
        bool capturing = true;
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] {
            if (!window.status().startsWith(QStringLiteral("等待视频源")))
                return;
            other.stop();
            waiting = window.status();
            caption = window.ui().启动开始录像->text();
            capturing = v1->isCapturing();
            rig.setFaults({});
        });
        other.start(20);
        window.ui().启动开始录像->click(); // returns at once
        ASSERT_TRUE(waitUntil([&] { return !waiting.isEmpty(); }, 20000))
            << window.status().toStdString();
        EXPECT_TRUE(waiting.contains(kBusy)) << waiting.toStdString();
        EXPECT_EQ(caption, QStringLiteral("取消录像"));
        EXPECT_FALSE(capturing);

        ASSERT_TRUE(waitUntil(
            [&] { return window.ui().启动开始录像->text() == QStringLiteral("停止录像"); }, 20000))
            << window.status().toStdString();
        EXPECT_EQ(v1->sourceState(), CaptureDevice::SourceState::Running);
        EXPECT_TRUE(v1->isCapturing());
        EXPECT_FALSE(window.status().contains(kBusy)) << window.status().toStdString();
        EXPECT_TRUE(window.close());
    }
}

// Pulled out during the preview: the picture area and the status line say
// the camera is disconnected and the source list drops it; plugged back
// in, it is listed and previewed again by itself.
TESTCAMERA_TEST(WebcamCaptureWindow, PulledOutAndBackDuringThePreview)
{
    CameraWindow window;
    ASSERT_TRUE(window.previewRuns());
    const QStringList all = window.listed();
    ASSERT_EQ(all.size(), 3);
    ASSERT_EQ(window.ui().组合框1->currentText(), QStringLiteral("USB 2.0 Camera"));

    rig.setFaults("video40 unplugged\n");
    ASSERT_TRUE(waitUntil([&] { return window.status().contains(kUnplugged); }, 20000))
        << window.status().toStdString();
    CaptureDevice* v1 = window.ui().V1;
    EXPECT_TRUE(v1->statusText().contains(kUnplugged)) << v1->statusText().toStdString();
    EXPECT_FALSE(window.ui().拍照->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !window.listed().contains("USB 2.0 Camera"); }, 10000))
        << window.listed().join(", ").toStdString();

    rig.setFaults({});
    ASSERT_TRUE(window.previewRuns()) << window.status().toStdString();
    EXPECT_TRUE(waitUntil([&] { return window.listed() == all; }, 10000))
        << window.listed().join(", ").toStdString();
    EXPECT_EQ(window.ui().组合框1->currentText(), QStringLiteral("USB 2.0 Camera"));
    EXPECT_FALSE(window.status().contains(kUnplugged)) << window.status().toStdString();
    EXPECT_TRUE(window.close());
}

// Plugged back in under another /dev number (right away, or after a while
// out): the window follows the camera by its name and bus position, its
// preview returns and the source list shows it selected under its new node.
TESTCAMERA_TEST(WebcamCaptureWindow, CameraBackUnderAnotherNumberResumes)
{
    for (const bool outForAWhile : {false, true}) {
        SCOPED_TRACE(outForAWhile ? "out for a while" : "back at once");
        rig.setFaults({});
        CameraWindow window;
        ASSERT_TRUE(window.previewRuns());
        CaptureDevice* v1 = window.ui().V1;
        ASSERT_EQ(v1->SourceText(), QStringLiteral("/dev/video40"));
        if (outForAWhile) {
            rig.setFaults("video40 unplugged\n");
            ASSERT_TRUE(waitUntil([&] { return window.status().contains(kUnplugged); }, 20000))
                << window.status().toStdString();
        }
        rig.setFaults("video40 renumbered 45\n");
        ASSERT_TRUE(waitUntil([&] { return v1->SourceText() == "/dev/video45"; }, 20000))
            << window.status().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return v1->sourceState() == CaptureDevice::SourceState::Running; }, 20000))
            << v1->statusText().toStdString();
        EXPECT_TRUE(window.previewRuns()) << window.status().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] {
                return window.ui().组合框1->currentText() == QStringLiteral("USB 2.0 Camera") &&
                       window.listed().size() == 3;
            },
            10000))
            << window.listed().join(", ").toStdString();
        EXPECT_FALSE(window.status().contains(kUnplugged)) << window.status().toStdString();
        EXPECT_TRUE(window.close());
    }
    rig.setFaults({});
}

// Pulled out during a recording: the file is finished with what it got
// (its index and its pictures agree and decode), the user is told where it
// is, and the record button is back to 开始录像; plugged back in, the
// preview returns. Closing while it is out returns as well.
TESTCAMERA_TEST(WebcamCaptureWindow, PulledOutDuringARecordingFinishesTheFile)
{
    CameraWindow window;
    ASSERT_TRUE(window.previewRuns());
    window.ui().启动开始录像->click();
    ASSERT_TRUE(waitUntil(
        [&] { return window.ui().启动开始录像->text() == QStringLiteral("停止录像"); }, 20000));
    const QString folder = appState().videoFolder;
    QString path;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files = QDir(folder).entryList({"*.avi"}, QDir::Files);
            path = files.isEmpty() ? QString() : folder + files.first();
            return !path.isEmpty() && QFileInfo(path).size() > 20000;
        },
        20000));

    auto told = answerNextBox(QMessageBox::Ok);
    rig.setFaults("video40 unplugged\n");
    ASSERT_TRUE(waitUntil([&] { return told->answered; }, 20000)) << window.status().toStdString();
    EXPECT_TRUE(told->text.contains(kUnplugged)) << told->text.toStdString();
    EXPECT_TRUE(told->text.contains(QDir::toNativeSeparators(path))) << told->text.toStdString();
    EXPECT_EQ(window.ui().启动开始录像->text(), QStringLiteral("开始录像"));
    EXPECT_TRUE(window.status().contains(kUnplugged)) << window.status().toStdString();
    EXPECT_FALSE(window.ui().V1->isCapturing());

    // The file is whole (the notice comes once it is finished): FFmpeg reads
    // it without a complaint, and the program's player, going by its index,
    // shows its last picture.
    const AviProbe probe = probeAvi(path);
    EXPECT_TRUE(probe.clean);
    EXPECT_GT(probe.indexed, 0);
    EXPECT_GT(probe.decoded, 0);
    AviReader reader;
    Error error;
    ASSERT_TRUE(reader.open(path, {}, &error)) << error.text.toStdString();
    ASSERT_GT(reader.frameCount(), 0);
    AviPicture last;
    ASSERT_TRUE(reader.seek(reader.frameCount() - 1, &last, &error)) << error.text.toStdString();
    EXPECT_FALSE(last.image.isNull());
    EXPECT_EQ(last.frame, reader.frameCount() - 1);

    rig.setFaults({});
    EXPECT_TRUE(window.previewRuns()) << window.status().toStdString();
    EXPECT_EQ(window.ui().启动开始录像->text(), QStringLiteral("开始录像"));
    rig.setFaults("video40 unplugged\n");
    ASSERT_TRUE(waitUntil([&] { return !window.ui().拍照->isEnabled(); }, 20000));
    EXPECT_TRUE(window.close());
}

// A camera plugged in while the window is open joins the source list
// (the window's listing runs every second), after the ones listed before.
TESTCAMERA_TEST(WebcamCaptureWindow, CameraPluggedInIsListed)
{
    rig.setFaults("video42 unplugged\n");
    CameraWindow window;
    ASSERT_TRUE(window.previewRuns());
    EXPECT_EQ(window.listed(), QStringList({"USB 2.0 Camera", "H.264 Camera"}));
    rig.setFaults({});
    EXPECT_TRUE(waitUntil([&] { return window.listed().size() == 3; }, 10000));
    EXPECT_EQ(window.listed(), QStringList({"USB 2.0 Camera", "H.264 Camera", "YUYV Camera"}));
    EXPECT_EQ(window.ui().组合框1->currentText(), QStringLiteral("USB 2.0 Camera"));
    EXPECT_TRUE(window.close());
}

// With its camera pulled out, the user picks another one in the source
// dialog: the first entry of the list as it is now (no longer the place the
// lost camera had) is connected.
TESTCAMERA_TEST(WebcamCaptureWindow, AnotherCameraChosenWhileOneIsOut)
{
    CameraWindow window;
    ASSERT_TRUE(window.previewRuns());
    rig.setFaults("video40 unplugged\n");
    ASSERT_TRUE(waitUntil([&] { return window.listed().size() == 2; }, 10000));
    ASSERT_TRUE(answerDialogOf(1, [&] { window.ui().画质调节->click(); }));
    EXPECT_EQ(window.ui().V1->DeviceName(), QStringLiteral("H.264 Camera"));
    EXPECT_TRUE(window.previewRuns()) << window.status().toStdString();
    EXPECT_EQ(window.ui().组合框1->currentText(), QStringLiteral("H.264 Camera"));
    EXPECT_TRUE(window.close());
}

// A surveillance line on a camera in use or pulled out: its pane says why,
// and the line takes its camera up again once it is free or back.
TESTCAMERA_TEST(WebcamSurveillance, PaneSaysWhyTheCameraIsAway)
{
    qunsetenv("ORVALO_SOURCES");
    struct Case {
        const char* fault;
        QString text;
        bool whileRunning; // the fault comes once the line runs, else before
    };
    const QList<Case> cases = {
        {"busy-open", kBusy, false},
        {"busy-stream", kBusy, false},
        {"unplugged", kUnplugged, true},
    };
    for (const auto& [fault, text, whileRunning] : cases) {
        SCOPED_TRACE(fault);
        ScratchHome home;
        auto* window = new SurveillanceWindow;
        QPointer<SurveillanceWindow> alive(window);
        window->show();
        CaptureDevice* pane = window->ui().devices[0];
        // Adding a line tries the camera again until it delivers; a timer
        // reads the pane meanwhile and then frees the camera, the way the
        // other program would.
        QString seen;
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] {
            if (!pane->statusText().contains(text))
                return;
            other.stop();
            seen = pane->statusText();
            rig.setFaults({});
        });
        const QString faults = QStringLiteral("video40 %1\n").arg(fault);
        if (!whileRunning) {
            rig.setFaults(faults);
            other.start(20);
        }
        window->ui().摄像头数->click(); // returns at once; the line waits for its camera
        ASSERT_EQ(window->CameraCount(), 1);
        // A camera that refuses every open is listed all the same.
        EXPECT_EQ(pane->SourceText(), QStringLiteral("/dev/video40"));
        if (whileRunning) {
            ASSERT_TRUE(waitUntil(
                [&] { return pane->sourceState() == CaptureDevice::SourceState::Running; }, 20000));
            rig.setFaults(faults);
            other.start(20);
        }
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 20000))
            << pane->statusText().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return pane->sourceState() == CaptureDevice::SourceState::Running; }, 20000))
            << pane->statusText().toStdString();
        EXPECT_TRUE(pane->statusText().isEmpty()) << pane->statusText().toStdString();
        window->close();
        delete alive.data();
    }
}

// ---------------------------------------------------------------- modes

namespace {

V4l2Format mode(const char* format, int width, int height, QList<double> rates)
{
    return {format, format, width, height, rates};
}

// The standard test camera's modes, as it lists them.
const QList<V4l2Format> kUsbCamera = {
    mode("yuyv422", 640, 480, {30}),
    mode("yuyv422", 1280, 720, {10}),
    mode("mjpeg", 1280, 720, {30}),
    mode("mjpeg", 1920, 1080, {30}),
};

const V4l2ModeGoal kWindowGoal{1280, 720, true, 25};
const V4l2ModeGoal kPaneGoal{640, 480, false, 15};

struct ModeCase {
    const char* what;
    QList<V4l2Format> formats;
    V4l2ModeGoal goal;
    FormatChoice expected;
};

class ModeChoice : public ::testing::TestWithParam<ModeCase> {};

} // namespace

TEST_P(ModeChoice, TakesTheBestModeForTheView)
{
    const ModeCase& c = GetParam();
    const std::optional<FormatChoice> chosen = chooseV4l2Mode(c.formats, c.goal);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->pixelFormat, c.expected.pixelFormat);
    EXPECT_EQ(chosen->width, c.expected.width);
    EXPECT_EQ(chosen->height, c.expected.height);
    EXPECT_EQ(chosen->rate, c.expected.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ModeChoice,
    ::testing::Values(
        // Raw 1280x720 only at 10 per second: MJPEG at the same size.
        ModeCase{"window, slow raw HD", kUsbCamera, kWindowGoal, {"mjpeg", 1280, 720, 30}},
        ModeCase{"pane, slow raw HD", kUsbCamera, kPaneGoal, {"yuyv422", 640, 480, 30}},
        // Raw at full rate is taken over MJPEG of the same size.
        ModeCase{"window, fast raw HD",
                 {mode("mjpeg", 1280, 720, {30}), mode("yuyv422", 1280, 720, {30, 15})},
                 kWindowGoal,
                 {"yuyv422", 1280, 720, 30}},
        // Rates above 30 are not needed; the highest up to 30 is.
        ModeCase{"window, 60 and 30",
                 {mode("mjpeg", 1280, 720, {60, 30, 15})},
                 kWindowGoal,
                 {"mjpeg", 1280, 720, 30}},
        // Nothing fits the window: the smallest there is.
        ModeCase{"window, only large",
                 {mode("mjpeg", 3840, 2160, {30}), mode("mjpeg", 1920, 1080, {30})},
                 kWindowGoal,
                 {"mjpeg", 1920, 1080, 30}},
        // Nothing reaches 25 per second: the largest that fits anyway.
        ModeCase{"window, all slow",
                 {mode("yuyv422", 640, 480, {15}), mode("yuyv422", 320, 240, {20})},
                 kWindowGoal,
                 {"yuyv422", 640, 480, 15}},
        // No 640x480: the nearest size.
        ModeCase{"pane, no VGA",
                 {mode("mjpeg", 1280, 720, {30}), mode("yuyv422", 800, 600, {20}),
                  mode("yuyv422", 320, 240, {30})},
                 kPaneGoal,
                 {"yuyv422", 800, 600, 20}},
        ModeCase{
            "H.264 only", {mode("h264", 1280, 720, {30})}, kPaneGoal, {"h264", 1280, 720, 30}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
        QString name = QString::fromUtf8(info.param.what);
        name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        return name.toStdString();
    });

// The camera window opens the USB camera in MJPEG 1280x720 at 30 (its raw
// 1280x720 runs at 10); a surveillance pane in raw 640x480 at 30.
TESTCAMERA_TEST(WebcamModes, EachViewOpensTheCameraInItsMode)
{
    {
        CameraWindow window;
        ASSERT_TRUE(window.previewRuns());
        EXPECT_TRUE(rig.waitForLog("video40 streamon MJPG 1280x720 30"))
            << rig.log().join('\n').toStdString();
        EXPECT_TRUE(rig.log().contains("video40 s_parm 30"));
        EXPECT_TRUE(window.close());
    }
    {
        ScratchHome home;
        CaptureDevice pane;
        pane.resize(320, 240);
        pane.show();
        pane.SetDeviceIndex(1);
        ASSERT_TRUE(waitUntil([&] { return pane.SetPreview(true, 66); }, 20000));
        EXPECT_TRUE(rig.waitForLog("video40 streamon YUYV 640x480 30"))
            << rig.log().join('\n').toStdString();
    }
}

// The user's choice in the format dialog is used at once, and again by the
// next control on that camera (a restart of the program reads it back
// from the file beside Config.ini): it follows the camera's name and bus
// position.
TESTCAMERA_TEST(WebcamModes, ChosenFormatIsKeptPerCamera)
{
    ScratchHome home;
    {
        CaptureDevice device;
        device.resize(320, 240);
        device.show();
        device.SetDeviceIndex(1);
        ASSERT_TRUE(waitUntil([&] { return device.SetPreview(true, 66); }, 20000));
        ASSERT_TRUE(rig.waitForLog("video40 streamon YUYV 640x480 30"));
        // the second mode: YUYV 1280x720
        ASSERT_EQ(answerDeviceDialog(device, &CaptureDevice::ShowFormatDialog, 2),
                  DialogResult::Accepted);
        EXPECT_TRUE(rig.waitForLog("video40 streamon YUYV 1280x720 10"))
            << rig.log().join('\n').toStdString();
        // A later choice replaces it.
        // the fourth mode: MJPEG 1920x1080
        ASSERT_EQ(answerDeviceDialog(device, &CaptureDevice::ShowFormatDialog, 4),
                  DialogResult::Accepted);
        EXPECT_TRUE(rig.waitForLog("video40 streamon MJPG 1920x1080 30"))
            << rig.log().join('\n').toStdString();
    }
    const QString memory = formatMemoryPath(appState().settingsPath);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<FormatChoice> kept =
                rememberedFormat(memory, "USB 2.0 Camera@usb-0000:00:14.0-1");
            return kept && kept->width == 1920;
        },
        10000));
    QFile(rig.logPath()).resize(0);
    CaptureDevice again;
    again.resize(320, 240);
    again.show();
    again.SetDeviceIndex(1);
    ASSERT_TRUE(waitUntil([&] { return again.SetPreview(true, 66); }, 20000));
    EXPECT_TRUE(rig.waitForLog("video40 streamon MJPG 1920x1080 30"))
        << rig.log().join('\n').toStdString();
    // Another camera keeps its own mode.
    again.SetDeviceIndex(3);
    EXPECT_TRUE(rig.waitForLog("video42 streamon YUYV 640x480 30"))
        << rig.log().join('\n').toStdString();
}
