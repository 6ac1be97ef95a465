// FFmpeg's own v4l2 input (the ffmpeg command line) against the preloaded
// test camera: every mode captures frames that decode and change, and the
// faults reach FFmpeg as a real camera's would.
#include "support/testcamera/testcamerarig.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using orvalo::test::ProcessResult;
using orvalo::test::TestCameraRig;

namespace {

class TestCameraFfmpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed to check the test camera";
        ASSERT_TRUE(rig.valid());
    }

    // The ffmpeg arguments that capture `frames` frames of a mode into `out`,
    // as they come (no re-encoding).
    static QStringList captureArgs(int camera, const QString& format, const QString& size, int rate,
                                   int frames, const QString& out)
    {
        return {"-hide_banner",
                "-nostdin",
                "-nostats",
                "-y",
                "-f",
                "v4l2",
                "-input_format",
                format,
                "-video_size",
                size,
                "-framerate",
                QString::number(rate),
                "-i",
                QStringLiteral("/dev/video%1").arg(camera),
                "-frames:v",
                QString::number(frames),
                "-c",
                "copy",
                out};
    }

    // key=value lines of ffprobe about the first video stream of a file.
    QMap<QString, QString> probe(const QString& file) const
    {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of",
                            "default=noprint_wrappers=1", file});
        p.waitForFinished(60000);
        QMap<QString, QString> values;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values[line.left(eq)] = line.mid(eq + 1).trimmed();
        }
        return values;
    }

    // The decoded frames' checksums, and what the decoder complained about.
    QStringList frameChecksums(const QString& file, QString* errors) const
    {
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-i", file, "-f", "framemd5", "-"});
        p.waitForFinished(60000);
        *errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
        QStringList sums;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (!line.startsWith('#') && line.contains(','))
                sums.append(line.section(',', -1).trimmed());
        return sums;
    }

    // The packets' presentation times in seconds.
    QList<double> packetTimes(const QString& file) const
    {
        QProcess p;
        p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts_time", "-of", "csv=p=0", file});
        p.waitForFinished(60000);
        QList<double> times;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (!line.trimmed().isEmpty())
                times.append(line.trimmed().toDouble());
        return times;
    }

    TestCameraRig rig;
};

struct CaptureCase {
    int camera;
    const char* format; // ffmpeg's -input_format
    const char* size;
    int rate;
    const char* container;
    const char* codec;        // what ffprobe names the stream's codec
    const char* deviceFormat; // as the camera logs it
};

void PrintTo(const CaptureCase& c, std::ostream* os)
{
    *os << "video" << c.camera << " " << c.format << " " << c.size << "@" << c.rate;
}

std::string caseName(const ::testing::TestParamInfo<CaptureCase>& info)
{
    const CaptureCase& c = info.param;
    return "video" + std::to_string(c.camera) + "_" + c.format + "_" + c.size + "_" +
           std::to_string(c.rate);
}

class TestCameraCapture : public TestCameraFfmpeg,
                          public ::testing::WithParamInterface<CaptureCase> {};

// One second (or ten frames) of each mode: the right size and codec, every
// frame decodes without a complaint, and no two frames are alike.
TEST_P(TestCameraCapture, CapturesFramesThatDecodeAndMove)
{
    const CaptureCase& c = GetParam();
    const QString out = rig.path(QStringLiteral("capture.%1").arg(c.container));
    const ProcessResult r =
        rig.run("ffmpeg", captureArgs(c.camera, c.format, c.size, c.rate, 10, out));
    ASSERT_TRUE(r.finished) << r.output.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    const QMap<QString, QString> info = probe(out);
    EXPECT_EQ(info.value("codec_name"), c.codec);
    EXPECT_EQ(info.value("width") + "x" + info.value("height"), c.size);
    EXPECT_EQ(info.value("nb_read_frames"), "10");

    QString errors;
    const QStringList sums = frameChecksums(out, &errors);
    EXPECT_EQ(sums.size(), 10);
    EXPECT_EQ(QSet<QString>(sums.begin(), sums.end()).size(), sums.size())
        << "frames repeat: the pattern does not move";
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();

    // What FFmpeg asked for reached the camera.
    const QString node = QStringLiteral("video%1 ").arg(c.camera);
    EXPECT_TRUE(rig.log().contains(node + "s_fmt " + c.deviceFormat + " " + c.size))
        << rig.log().join('\n').toStdString();
    EXPECT_TRUE(rig.log().contains(node + "s_parm " + QString::number(c.rate)));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TestCameraCapture,
    ::testing::Values(CaptureCase{40, "yuyv422", "640x480", 30, "avi", "rawvideo", "YUYV"},
                      CaptureCase{40, "yuyv422", "1280x720", 10, "avi", "rawvideo", "YUYV"},
                      CaptureCase{40, "mjpeg", "1280x720", 30, "mkv", "mjpeg", "MJPG"},
                      CaptureCase{40, "mjpeg", "1920x1080", 30, "mkv", "mjpeg", "MJPG"},
                      CaptureCase{41, "h264", "1280x720", 30, "mkv", "h264", "H264"},
                      CaptureCase{42, "yuyv422", "640x480", 15, "avi", "rawvideo", "YUYV"},
                      CaptureCase{42, "yuyv422", "320x240", 30, "avi", "rawvideo", "YUYV"}),
    caseName);

struct BusyCase {
    const char* fault;
    const char* name;
};

void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << c.fault;
}

class TestCameraBusy : public TestCameraFfmpeg, public ::testing::WithParamInterface<BusyCase> {};

// A camera another program holds: FFmpeg fails and says the device is busy,
// whether the camera refuses the open or the stream.
TEST_P(TestCameraBusy, FfmpegFailsWithDeviceBusy)
{
    rig.setFaults(QStringLiteral("video42 %1\n").arg(GetParam().fault));
    const ProcessResult r =
        rig.run("ffmpeg", captureArgs(42, "yuyv422", "640x480", 30, 10, rig.path("busy.avi")));
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QString::fromLocal8Bit(strerror(EBUSY))))
        << r.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, TestCameraBusy,
                         ::testing::Values(BusyCase{"busy-open", "AtOpen"},
                                           BusyCase{"busy-stream", "AtStreamOn"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera is pulled out while FFmpeg captures: the capture ends with
// "No such device" and the node leaves /dev; put back in, it returns.
TEST_F(TestCameraFfmpeg, PulledOutEndsCaptureAndLeavesTheListing)
{
    QProcess ffmpeg;
    rig.start(&ffmpeg, "ffmpeg",
              captureArgs(40, "mjpeg", "1280x720", 30, 100000, rig.path("pulled.mkv")));
    ASSERT_TRUE(rig.waitForLog("video40 streamon MJPG 1280x720 30"))
        << rig.log().join('\n').toStdString();
    rig.setFaults("video40 unplugged\n");
    const ProcessResult r = TestCameraRig::finish(&ffmpeg, 30000);
    ASSERT_TRUE(r.finished) << "ffmpeg went on capturing from a camera that was pulled out";
    EXPECT_TRUE(r.output.contains(QString::fromLocal8Bit(strerror(ENODEV))))
        << r.output.toStdString();

    const ProcessResult gone = rig.run("ls", {"-1", "/dev"});
    EXPECT_FALSE(gone.output.split('\n').contains("video40")) << gone.output.toStdString();
    EXPECT_TRUE(gone.output.split('\n').contains("video41"));

    rig.setFaults({});
    const ProcessResult back = rig.run("ls", {"-1", "/dev"});
    EXPECT_TRUE(back.output.split('\n').contains("video40")) << back.output.toStdString();
}

// A stall of two seconds after three frames shows as a gap of that length
// between the third and fourth frame's timestamps, and only there.
TEST_F(TestCameraFfmpeg, StallDelaysFrames)
{
    rig.setFaults("video40 stall 2 after 3\n");
    const QString out = rig.path("stall.mkv");
    const ProcessResult r = rig.run("ffmpeg", captureArgs(40, "mjpeg", "1280x720", 30, 8, out));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QList<double> times = packetTimes(out);
    ASSERT_EQ(times.size(), 8);
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i)
        gaps.append(times[i] - times[i - 1]);
    const auto longest = std::max_element(gaps.begin(), gaps.end());
    EXPECT_EQ(longest - gaps.begin(), 2) << "the stall came at the wrong frame";
    EXPECT_GE(*longest, 1.9);
    for (auto it = gaps.begin(); it != gaps.end(); ++it) {
        if (it != longest) {
            EXPECT_LT(*it, 1.0);
        }
    }
}

// Damaged MJPEG frames reach FFmpeg as they are and its decoder notices.
TEST_F(TestCameraFfmpeg, CorruptMjpegFramesFailToDecodeCleanly)
{
    rig.setFaults("video40 corrupt\n");
    const QString out = rig.path("corrupt.mkv");
    const ProcessResult r = rig.run("ffmpeg", captureArgs(40, "mjpeg", "1280x720", 30, 5, out));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    QString errors;
    frameChecksums(out, &errors);
    EXPECT_FALSE(errors.isEmpty()) << "the decoder did not notice the damage";
}

} // namespace

namespace {

// A description the camera cannot read is said on stderr, and no camera
// appears, rather than some of them.
TEST(TestCameraDescription, MistakesAreReportedAndNoCameraAppears)
{
    const QList<std::pair<QString, QString>> cases = {
        {"camera 40\nmode yuyv 640x480\n", "at least one rate"},
        {"camera 40\nmode nv12 640x480 30\n", "unknown format nv12"},
        {"camera 40\nmode yuyv 640x480 30\nfault refuse focus\n", "unknown control focus"},
        {"camera 40\nmode yuyv 640x480 30\nfault stall soon\n", "bad stall"},
        {"card Lonely\n", "before the first camera line"},
        {"camera 40\n", "camera 40 has no mode"},
    };
    for (const auto& [description, complaint] : cases) {
        const TestCameraRig rig(description);
        const ProcessResult r = rig.run("ls", {"-1", "/dev"});
        ASSERT_TRUE(r.finished);
        EXPECT_TRUE(r.output.contains("testcamera: ORVALO_TEST_CAMERAS: ") &&
                    r.output.contains(complaint))
            << description.toStdString() << r.output.toStdString();
        EXPECT_FALSE(r.output.split('\n').contains("video40")) << description.toStdString();
    }
}

} // namespace
