// Whole-pipeline measurements of the capture code, reported as medians.
//   orvalo_capture_bench compress WIDTH HEIGHT [FRAMES] [RUNS]
//   orvalo_capture_bench record [SECONDS]
//   orvalo_capture_bench sources COUNT [SECONDS]
//   orvalo_capture_bench webcam [SECONDS] [RUNS]
// CPU time is user + system time of this process (and, for the ffmpeg
// command line, of the child), so other load on the machine matters little.
#include "deviceui/capturedevice.h"
#include "store/framecodec.h"

#include "benchmeasure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

using namespace orvalo;

namespace {

// The ffmpeg command line's x264 with the settings of our recorder and
// records, on one thread as ours runs.
QStringList x264Arguments()
{
    return {"-c:v",      "libx264", "-threads", "1",    "-preset",
            kX264Preset, "-tune",   kX264Tune,  "-crf", QString::number(kX264Crf)};
}

using namespace orvalo::bench;

void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

int compress(int width, int height, int frames, int runs)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("frames.bgr24");
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    QProcess::execute("ffmpeg",
                      {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=15",
                       "-frames:v", QString::number(frames), "-pix_fmt", "bgr24", "-f", "rawvideo",
                       "-y", raw});
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const qsizetype frameSize = qsizetype(width) * height * 3;
    std::vector<std::vector<std::uint8_t>> bmps;
    for (qsizetype at = 0; at + frameSize <= bytes.size(); at += frameSize)
        bmps.push_back(encodeBmp24({reinterpret_cast<const std::uint8_t*>(bytes.constData() + at),
                                    width, height, width * 3}));
    const QString x264Params = QStringLiteral("%1:keyint=%2:min-keyint=1")
                                   .arg(kX264RecordParams)
                                   .arg(FrameCompressor::kKeyFrameInterval);
    const QStringList cli =
        QStringList{
            "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr24",           "-s", size, "-r",
            "25", "-i",    raw,  "-threads", "1",        "-filter_threads", "1"} +
        x264Arguments() + QStringList{"-x264-params", x264Params, "-f", "null", "-"};
    std::vector<double> ours, theirs, ratios;
    for (int run = 0; run < runs; ++run) {
        const double before = cpuSeconds(RUSAGE_SELF);
        FrameCompressor compressor;
        std::size_t total = 0;
        for (const auto& bmp : bmps)
            total += compressor.compress(bmp, nullptr).size();
        ours.push_back(cpuSeconds(RUSAGE_SELF) - before);
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        QProcess::execute("ffmpeg", cli);
        theirs.push_back(cpuSeconds(RUSAGE_CHILDREN) - childBefore);
        ratios.push_back(ours.back() / theirs.back());
        std::printf("run %d: ours %.3f s, ffmpeg %.3f s, ratio %.3f, %zu bytes\n", run, ours.back(),
                    theirs.back(), ratios.back(), total);
    }
    std::printf("compress %dx%d, %zu frames: median ours %.3f s (%.2f ms/frame), ffmpeg %.3f s, "
                "ratio %.3f\n",
                width, height, bmps.size(), median(ours), 1000 * median(ours) / double(bmps.size()),
                median(theirs), median(ratios));
    return 0;
}

int record(int seconds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.avi");
    qputenv("ORVALO_SOURCES", "test:size=640x480");
    CaptureDevice device;
    device.resize(320, 240);
    device.SetDeviceIndex(1);
    QElapsedTimer clock;
    clock.start();
    while (!device.StartCapture(false, QString(), 66, false, false, false, -1) &&
           clock.elapsed() < 10000)
        pump(50);
    device.StopCapture();
    device.SetPreview(true, 66);
    const double before = cpuSeconds(RUSAGE_SELF);
    if (!device.StartCapture(false, path, 66, false, false, false, seconds)) {
        std::printf("cannot start: %s\n", qPrintable(device.LastError()));
        return 1;
    }
    while (device.isCapturing())
        pump(100);
    const double cpu = cpuSeconds(RUSAGE_SELF) - before;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    const int frames = probe.readAllStandardOutput().trimmed().toInt();
    const int expected = seconds * 1000 / 66;
    std::printf(
        "record %d s at 66 ms: CPU %.3f s per second of video (%.1f%% of a core), %d frames "
        "written of %d expected\n",
        seconds, cpu / seconds, 100 * cpu / seconds, frames, expected);
    return 0;
}

int sources(int count, int seconds)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << "test:size=640x480:rate=15";
    qputenv("ORVALO_SOURCES", list.join(';').toUtf8());
    std::vector<std::unique_ptr<CaptureDevice>> devices;
    std::atomic<long> frames{0};
    std::atomic<unsigned> checksum{0};
    for (int i = 0; i < count; ++i) {
        auto device = std::make_unique<CaptureDevice>();
        device->resize(320, 240);
        device->show();
        device->setFrameArrived([&](std::span<const std::uint8_t> bmp) {
            checksum += bmp[bmp.size() / 2];
            ++frames;
        });
        device->SetDeviceIndex(i + 1);
        devices.push_back(std::move(device));
    }
    for (auto& device : devices) {
        QElapsedTimer clock;
        clock.start();
        while (!device->StartCapture(false, QString(), 66, false, false, false, -1) &&
               clock.elapsed() < 10000)
            pump(50);
        device->SetPreview(true, 66);
    }
    pump(1000);
    frames = 0;
    const double before = cpuSeconds(RUSAGE_SELF);
    pump(seconds * 1000);
    const double cpu = cpuSeconds(RUSAGE_SELF) - before;
    std::printf(
        "sources %d at 640x480 15 fps, preview + FrameArrived: CPU %.1f%% of a core in all, "
        "%.1f%% per source, %.1f frames/s per source\n",
        count, 100 * cpu / seconds, 100 * cpu / seconds / count,
        double(frames.load()) / seconds / count);
    return 0;
}

// Runs the event loop until `done` holds (checked every 50 ms) or `ms` pass;
// sleeps in between, so the waiting costs next to no CPU.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int countPackets(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

// The program's side of `webcam`, in a child with the test camera
// preloaded: the first source (the camera, YUYV 640x480 at 30) previewed
// at the capture window's period and recorded to `path` at 30 frames per
// second through the time limit. Prints the CPU of the recording itself.
int webcamChild(int seconds, const QString& path)
{
    CaptureDevice device;
    device.resize(320, 240);
    device.show();
    bool finished = false;
    QObject::connect(&device, &CaptureDevice::fileFinished, [&] { finished = true; });
    device.SetDeviceIndex(1);
    device.SetPreview(true, 66);
    if (!waitUntil([&] { return device.sourceState() == CaptureDevice::SourceState::Running; },
                   20000)) {
        std::printf("camera not delivering: %s\n", qPrintable(device.LastError()));
        return 1;
    }
    const double before = cpuSeconds(RUSAGE_SELF);
    if (!device.StartCapture(false, path, 33, false, false, false, seconds)) {
        std::printf("cannot start: %s\n", qPrintable(device.LastError()));
        return 1;
    }
    waitUntil([&] { return !device.isCapturing(); }, (seconds + 30) * 1000);
    const double cpu = cpuSeconds(RUSAGE_SELF) - before;
    waitUntil([&] { return finished; }, 30000);
    std::printf("recording-cpu %.4f\n", cpu);
    return 0;
}

// One test camera, YUYV 640x480 at 30 frames per second: the program's
// preview and AVI recording against the ffmpeg command line capturing and
// encoding the same camera with the recorder's libx264 settings, in turn,
// `runs` times. CPU of each whole process (and of our recording alone) per
// second of video.
int webcam(int seconds, int runs)
{
#ifndef TESTCAMERA_LIBRARY
    Q_UNUSED(seconds);
    Q_UNUSED(runs);
    std::printf("webcam needs the test camera: configure with the tests on\n");
    return 2;
#else
    QTemporaryDir dir;
    QFile cameras(dir.filePath("cameras.txt"));
    if (!cameras.open(QIODevice::WriteOnly))
        return 1;
    cameras.write("camera 40\ncard Bench Camera\nbus usb-bench-1\nmode yuyv 640x480 30\n");
    cameras.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", TESTCAMERA_LIBRARY);
    env.insert("ORVALO_TEST_CAMERAS", cameras.fileName());
    env.remove("ORVALO_SOURCES");
    const QString ours = dir.filePath("ours.avi");
    const QString theirs = dir.filePath("ffmpeg.avi");
    // The recorder's settings: one encoder thread, the shared x264 preset,
    // tune and quality, no B-frames, a key frame every 2 s (60 pictures).
    const QStringList cli = QStringList{"-nostdin",
                                        "-v",
                                        "error",
                                        "-f",
                                        "v4l2",
                                        "-input_format",
                                        "yuyv422",
                                        "-video_size",
                                        "640x480",
                                        "-framerate",
                                        "30",
                                        "-i",
                                        "/dev/video40",
                                        "-t",
                                        QString::number(seconds),
                                        "-filter_threads",
                                        "1",
                                        "-pix_fmt",
                                        "yuv420p"} +
                            x264Arguments() +
                            QStringList{"-bf", "0", "-g", "60", "-forced-idr", "1", "-y", theirs};
    std::vector<double> oursWhole, oursRecording, ffmpegWhole, ratios, recordingRatios;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(ours);
        QFile::remove(theirs);
        QProcess child;
        child.setProcessEnvironment(env);
        double before = cpuSeconds(RUSAGE_CHILDREN);
        child.start(QCoreApplication::applicationFilePath(),
                    {"webcam-child", QString::number(seconds), ours});
        child.waitForFinished((seconds + 90) * 1000);
        oursWhole.push_back((cpuSeconds(RUSAGE_CHILDREN) - before) / seconds);
        const QByteArray said = child.readAllStandardOutput();
        const int at = said.indexOf("recording-cpu ");
        if (child.exitCode() != 0 || at < 0) {
            std::printf("ours failed: %s\n", said.constData());
            return 1;
        }
        oursRecording.push_back(said.mid(at + 14).trimmed().toDouble() / seconds);

        QProcess ffmpeg;
        ffmpeg.setProcessEnvironment(env);
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        before = cpuSeconds(RUSAGE_CHILDREN);
        ffmpeg.start("ffmpeg", cli);
        ffmpeg.waitForFinished((seconds + 90) * 1000);
        ffmpegWhole.push_back((cpuSeconds(RUSAGE_CHILDREN) - before) / seconds);
        if (ffmpeg.exitCode() != 0) {
            std::printf("ffmpeg failed: %s\n", ffmpeg.readAll().constData());
            return 1;
        }
        ratios.push_back(oursWhole.back() / ffmpegWhole.back());
        recordingRatios.push_back(oursRecording.back() / ffmpegWhole.back());
        std::printf("run %d: ours %.4f s/s whole (%.4f recording, %d frames, %lld bytes), "
                    "ffmpeg %.4f s/s (%d frames, %lld bytes), ratio %.3f whole, %.3f recording\n",
                    run, oursWhole.back(), oursRecording.back(), countPackets(ours),
                    QFileInfo(ours).size(), ffmpegWhole.back(), countPackets(theirs),
                    QFileInfo(theirs).size(), ratios.back(), recordingRatios.back());
        std::fflush(stdout);
    }
    std::printf("webcam YUYV 640x480 30 fps, %d s, %d runs: CPU per second of video, median: "
                "ours %.4f s whole process (%.4f s the recording alone), ffmpeg %.4f s; "
                "ratio (median of the pairs) %.3f whole, %.3f recording; ratio of the medians "
                "%.3f whole\n",
                seconds, runs, median(oursWhole), median(oursRecording), median(ffmpegWhole),
                median(ratios), median(recordingRatios), median(oursWhole) / median(ffmpegWhole));
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "compress")
        return compress(args.value(2, "640").toInt(), args.value(3, "480").toInt(),
                        args.value(4, "300").toInt(), args.value(5, "5").toInt());
    if (mode == "record")
        return record(args.value(2, "60").toInt());
    if (mode == "webcam")
        return webcam(args.value(2, "20").toInt(), args.value(3, "5").toInt());
    if (mode == "webcam-child")
        return webcamChild(args.value(2).toInt(), args.value(3));
    if (mode == "sources")
        return sources(args.value(2, "1").toInt(), args.value(3, "20").toInt());
    std::printf(
        "usage: %s compress W H [FRAMES] [RUNS] | record [SECONDS] | sources COUNT [SECONDS] | "
        "webcam [SECONDS] [RUNS]\n",
        argv[0]);
    return 2;
}
