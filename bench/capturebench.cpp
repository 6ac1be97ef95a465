// Whole-pipeline measurements of the capture code, reported as medians.
//   orvalo_capture_bench compress WIDTH HEIGHT [FRAMES] [RUNS]
//   orvalo_capture_bench record [SECONDS]
//   orvalo_capture_bench sources COUNT [SECONDS]
// CPU time is user + system time of this process (and, for the ffmpeg
// command line, of the child), so other load on the machine matters little.
#include "deviceui/capturedevice.h"
#include "store/framecodec.h"

#include "benchmeasure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace orvalo;

namespace {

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
    const QStringList cli = {"-v",
                             "error",
                             "-f",
                             "rawvideo",
                             "-pix_fmt",
                             "bgr24",
                             "-s",
                             size,
                             "-r",
                             "25",
                             "-i",
                             raw,
                             "-threads",
                             "1",
                             "-filter_threads",
                             "1",
                             "-c:v",
                             "libx264",
                             "-threads",
                             "1",
                             "-preset",
                             kX264Preset,
                             "-tune",
                             kX264Tune,
                             "-crf",
                             QString::number(kX264Crf),
                             "-x264-params",
                             x264Params,
                             "-f",
                             "null",
                             "-"};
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
    if (mode == "sources")
        return sources(args.value(2, "1").toInt(), args.value(3, "20").toInt());
    std::printf(
        "usage: %s compress W H [FRAMES] [RUNS] | record [SECONDS] | sources COUNT [SECONDS]\n",
        argv[0]);
    return 2;
}
