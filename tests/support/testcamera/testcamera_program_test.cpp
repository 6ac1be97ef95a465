// The program's own V4L2 code (src/device/v4l2device.h) against the
// preloaded test camera: listing, formats, controls, settings reaching the
// camera, refusals and a camera pulled out.
// Each case runs in a child process with the test camera preloaded (see
// testcamerachild.h).
#include "support/testcamera/testcamerachild.h"

#include "device/sourcelist.h"
#include "device/v4l2device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

using orvalo::test::TestCameraRig;

namespace {

QStringList describe(const QList<orvalo::V4l2Node>& nodes)
{
    QStringList out;
    for (const orvalo::V4l2Node& n : nodes)
        out.append(n.path + " " + n.card);
    return out;
}

QStringList describe(const QList<orvalo::V4l2Format>& formats)
{
    QStringList out;
    for (const orvalo::V4l2Format& f : formats) {
        QStringList rates;
        for (double r : f.rates)
            rates.append(QString::number(r));
        out.append(QStringLiteral("%1 %2x%3 %4")
                       .arg(f.pixelFormat)
                       .arg(f.width)
                       .arg(f.height)
                       .arg(rates.join(',')));
    }
    return out;
}

const orvalo::V4l2Control* control(const QList<orvalo::V4l2Control>& all, unsigned id)
{
    for (const orvalo::V4l2Control& c : all)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::string text(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

TESTCAMERA_TEST(TestCameraProgram, ListsTheCamerasOfTheDescription)
{
    EXPECT_EQ(describe(orvalo::listV4l2CaptureNodes()),
              QStringList({"/dev/video40 USB 2.0 Camera", "/dev/video41 H.264 Camera",
                           "/dev/video42 YUYV Camera"}));
    QStringList sources;
    for (const orvalo::SourceSpec& s : orvalo::listSources())
        if (s.kind == orvalo::SourceKind::V4l2)
            sources.append(s.text + " " + s.name);
    EXPECT_EQ(sources, QStringList({"/dev/video40 USB 2.0 Camera", "/dev/video41 H.264 Camera",
                                    "/dev/video42 YUYV Camera"}));
}

TESTCAMERA_TEST(TestCameraProgram, FormatsFollowTheDescription)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {"/dev/video40",
         {"yuyv422 640x480 30", "yuyv422 1280x720 10", "mjpeg 1280x720 30", "mjpeg 1920x1080 30"}},
        {"/dev/video41", {"h264 1280x720 30"}},
        {"/dev/video42", {"yuyv422 640x480 30,15", "yuyv422 320x240 30"}},
    };
    for (const auto& [path, expected] : cases) {
        orvalo::Error error;
        EXPECT_EQ(describe(orvalo::v4l2Formats(path, &error)), expected) << path.toStdString();
        EXPECT_FALSE(error.failed()) << error.text.toStdString();
    }
}

// The usable controls as a UVC camera offers them: class entries and the
// controls inactive under their automatic partner are left out, menus keep
// their holes.
TESTCAMERA_TEST(TestCameraProgram, ControlsAsAUvcCameraOffersThem)
{
    orvalo::Error error;
    const QList<orvalo::V4l2Control> controls = orvalo::v4l2Controls("/dev/video40", &error);
    ASSERT_FALSE(error.failed()) << error.text.toStdString();
    QStringList names;
    for (const orvalo::V4l2Control& c : controls)
        names.append(c.name);
    EXPECT_EQ(names,
              QStringList({"Brightness", "Contrast", "Saturation", "White Balance, Automatic",
                           "Power Line Frequency", "Auto Exposure"}));
    const orvalo::V4l2Control* brightness = control(controls, V4L2_CID_BRIGHTNESS);
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->kind, orvalo::V4l2Control::Integer);
    EXPECT_EQ(std::tuple(brightness->minimum, brightness->maximum, brightness->defaultValue,
                         brightness->value),
              std::tuple(-64, 64, 0, 0));
    const orvalo::V4l2Control* wb = control(controls, V4L2_CID_AUTO_WHITE_BALANCE);
    ASSERT_TRUE(wb);
    EXPECT_EQ(wb->kind, orvalo::V4l2Control::Boolean);
    const orvalo::V4l2Control* exposure = control(controls, V4L2_CID_EXPOSURE_AUTO);
    ASSERT_TRUE(exposure);
    EXPECT_EQ(exposure->kind, orvalo::V4l2Control::Menu);
    const QList<QPair<int, QString>> items = {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}};
    EXPECT_EQ(exposure->menuItems, items);
}

// Settings reach the camera (its log says so) and read back; one that
// turns manual exposure on makes the exposure time usable.
TESTCAMERA_TEST(TestCameraProgram, SettingsReachTheCamera)
{
    struct Case {
        unsigned id;
        int value;
        QString logged;
    };
    const QList<Case> cases = {
        {V4L2_CID_BRIGHTNESS, 10, "video40 s_ctrl brightness 10"},
        {V4L2_CID_BRIGHTNESS, 500, "video40 s_ctrl brightness 64"}, // clamped
        {V4L2_CID_POWER_LINE_FREQUENCY, 2, "video40 s_ctrl power_line_frequency 2"},
        {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, "video40 s_ctrl auto_exposure 1"},
    };
    for (const Case& c : cases) {
        orvalo::Error error;
        EXPECT_TRUE(orvalo::setV4l2Control("/dev/video40", c.id, c.value, &error))
            << error.text.toStdString();
        EXPECT_EQ(rig.log().filter(" s_ctrl ").last(), c.logged) << text(rig.log());
    }
    orvalo::Error error;
    const QList<orvalo::V4l2Control> controls = orvalo::v4l2Controls("/dev/video40", &error);
    ASSERT_TRUE(control(controls, V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(control(controls, V4L2_CID_BRIGHTNESS)->value, 64);
    ASSERT_TRUE(control(controls, V4L2_CID_POWER_LINE_FREQUENCY));
    EXPECT_EQ(control(controls, V4L2_CID_POWER_LINE_FREQUENCY)->value, 2);
    EXPECT_TRUE(control(controls, V4L2_CID_EXPOSURE_ABSOLUTE));
}

// A control that refuses its value, from the description or switched on
// while the program runs: the setting fails with a reason and the value
// stays.
TESTCAMERA_TEST(TestCameraProgram, RefusedSettingsFail)
{
    rig.setFaults("video40 refuse saturation EINVAL\n");
    const QList<std::tuple<QString, unsigned, QString>> cases = {
        {"/dev/video42", V4L2_CID_CONTRAST, "video42 s_ctrl contrast 10 refused"},
        {"/dev/video40", V4L2_CID_SATURATION, "video40 s_ctrl saturation 10 refused"},
    };
    for (const auto& [path, id, logged] : cases) {
        orvalo::Error error;
        EXPECT_FALSE(orvalo::setV4l2Control(path, id, 10, &error)) << path.toStdString();
        EXPECT_TRUE(error.failed());
        EXPECT_TRUE(rig.log().contains(logged)) << text(rig.log());
        const QList<orvalo::V4l2Control> controls = orvalo::v4l2Controls(path, &error);
        ASSERT_TRUE(control(controls, id));
        EXPECT_NE(control(controls, id)->value, 10);
    }
}

// Pulled out, a camera leaves the listing and cannot be asked anything;
// put back in, it is there again.
TESTCAMERA_TEST(TestCameraProgram, PulledOutCameraLeavesTheListing)
{
    rig.setFaults("video41 unplugged\n");
    EXPECT_EQ(describe(orvalo::listV4l2CaptureNodes()),
              QStringList({"/dev/video40 USB 2.0 Camera", "/dev/video42 YUYV Camera"}));
    orvalo::Error error;
    EXPECT_TRUE(orvalo::v4l2Formats("/dev/video41", &error).isEmpty());
    EXPECT_TRUE(error.failed());

    rig.setFaults({});
    EXPECT_EQ(orvalo::listV4l2CaptureNodes().size(), 3);
}

// Pulled out and plugged back under another number: the camera answers as
// the new node with its own name and bus position, the old node is gone,
// and a descriptor opened before says the device went away. Without the
// fault it is back under its own number.
TESTCAMERA_TEST(TestCameraProgram, RenumberedCameraAnswersUnderItsNewNode)
{
    const int before = ::open("/dev/video40", O_RDWR | O_NONBLOCK);
    ASSERT_GE(before, 0);
    rig.setFaults("video40 renumbered 45\n");
    QStringList listed = describe(orvalo::listV4l2CaptureNodes());
    listed.sort();
    EXPECT_EQ(listed, QStringList({"/dev/video41 H.264 Camera", "/dev/video42 YUYV Camera",
                                   "/dev/video45 USB 2.0 Camera"}));
    for (const orvalo::V4l2Node& node : orvalo::listV4l2CaptureNodes()) {
        if (node.path == "/dev/video45") {
            EXPECT_EQ(node.bus, "usb-0000:00:14.0-1");
        }
    }
    orvalo::Error error;
    EXPECT_TRUE(orvalo::v4l2Formats("/dev/video40", &error).isEmpty());
    EXPECT_TRUE(error.failed());
    EXPECT_FALSE(orvalo::v4l2Formats("/dev/video45", nullptr).isEmpty());
    v4l2_capability cap{};
    EXPECT_EQ(::ioctl(before, VIDIOC_QUERYCAP, &cap), -1);
    EXPECT_EQ(errno, ENODEV);
    ::close(before);

    rig.setFaults({});
    listed = describe(orvalo::listV4l2CaptureNodes());
    listed.sort();
    EXPECT_EQ(listed, QStringList({"/dev/video40 USB 2.0 Camera", "/dev/video41 H.264 Camera",
                                   "/dev/video42 YUYV Camera"}));
    EXPECT_TRUE(orvalo::v4l2Formats("/dev/video45", nullptr).isEmpty());
}

// A camera another program holds cannot be opened: its controls come with
// a reason, and it stays in the listing (under its node, since it cannot be
// asked its name), so the user sees that it is there but in use.
TESTCAMERA_TEST(TestCameraProgram, BusyCameraIsReported)
{
    rig.setFaults("video42 busy-open\n");
    orvalo::Error error;
    EXPECT_TRUE(orvalo::v4l2Controls("/dev/video42", &error).isEmpty());
    EXPECT_TRUE(error.failed());
    const QList<orvalo::V4l2Node> nodes = orvalo::listV4l2CaptureNodes();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[2].path, "/dev/video42");
    EXPECT_EQ(nodes[2].card, "/dev/video42");
    EXPECT_TRUE(nodes[2].bus.isEmpty());
    EXPECT_EQ(nodes[0].bus, "usb-0000:00:14.0-1");
}

} // namespace
