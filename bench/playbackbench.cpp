// Playback of a long frame store and its export, measured in-process:
//
//   orvalo_playback_bench STORE.Av [records]
//
// makes STORE.Av once (default 18,000 records of 640 x 480: an hour at 5
// records a second, pictures of ffmpeg's testsrc2 compressed as a
// surveillance line compresses them) and then measures, with a StorePlayer
// drawing into an offscreen FrameRecordView:
//   - opening the store and showing record 1;
//   - one record in sequence (read, decode, draw), as play shows them;
//   - one record at a random place (from its key frame), and the ratio;
//   - resident memory before and after playing 3,000 records;
//   - export to Matroska (H.264 copied) in records per second, against the
//     ffmpeg command line re-muxing the same H.264 stream (-c copy).
#include "playback/framerecordview.h"
#include "media/bitmap.h"
#include "playback/storeplayer.h"
#include "store/framecodec.h"
#include "store/framerecord.h"
#include "store/framestore.h"
#include "store/storeexport.h"
#include "store/storereader.h"
#include "store/storetime.h"

#include "benchmeasure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace orvalo::bench;

using namespace orvalo;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Writes `records` pictures of testsrc2 into a new store, read from the
// ffmpeg command line a picture at a time.
bool makeStore(const QString& path, int records)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-f", "lavfi", "-i",
                  QString("testsrc2=size=%1x%2:rate=5").arg(kWidth).arg(kHeight), "-frames:v",
                  QString::number(records), "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForStarted())
        return false;
    FrameStoreWriter writer;
    Error error;
    if (!writer.create(QFile::encodeName(path).toStdString(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text));
        return false;
    }
    FrameCompressor compressor;
    const qsizetype size = qsizetype(kWidth) * kHeight * 3;
    QByteArray buffer;
    const std::int64_t start = daysFromCivil(2013, 5, 8) * 86'400'000 + 14 * 3'600'000;
    for (int k = 0; k < records; ++k) {
        while (buffer.size() < size) {
            if (!ffmpeg.waitForReadyRead(30000) && ffmpeg.bytesAvailable() == 0)
                return false;
            buffer += ffmpeg.readAll();
        }
        const PixelRows view{reinterpret_cast<const std::uint8_t*>(buffer.constData()), kWidth,
                             kHeight, kWidth * 3};
        const std::vector<std::uint8_t> pic = compressor.compress(encodeBmp24(view), &error);
        buffer.remove(0, size);
        if (pic.empty() || !writer.append(pic, formatStoreTime(start + k * 200LL), &error)) {
            std::fprintf(stderr, "record %d: %s\n", k + 1, qPrintable(error.text));
            return false;
        }
        if ((k + 1) % 1000 == 0)
            std::fprintf(stderr, "  %d records\n", k + 1);
    }
    writer.close();
    ffmpeg.waitForFinished();
    return true;
}

// Shows record `id` and waits for it; milliseconds taken.
double showAndWait(StorePlayer& player, qint64 id)
{
    QEventLoop loop;
    bool done = false;
    const auto connection =
        QObject::connect(&player, &StorePlayer::shown, &loop, [&](qint64 shown) {
            if (shown == id) {
                done = true;
                loop.quit();
            }
        });
    QElapsedTimer clock;
    clock.start();
    player.show(id);
    if (!done)
        loop.exec();
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Decoding alone: `count` records from the first one in sequence, each to
// a BGR picture as the view does; milliseconds per record (median).
double decodeInSequence(const QString& path, int count)
{
    Error error;
    auto reader = openStoreReader(QFile::encodeName(path).toStdString(), &error);
    std::int64_t first = 0, last = 0;
    if (!reader || !reader->bounds(&first, &last, &error))
        return 0;
    FrameRecordDecoder decoder;
    BgrPicture picture;
    std::vector<double> times;
    for (std::int64_t id = first; id < first + count && id <= last; ++id) {
        StoreRecord record;
        if (reader->read(id, &record, &error) != ReadStatus::Ok)
            continue;
        QElapsedTimer clock;
        clock.start();
        decoder.decode(record.pic, picture, &error);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

struct OpenTimes {
    double opened = 0; // the store's answer: bounds and times
    double shown = 0;  // record 1 drawn
};

OpenTimes openAndShowFirst(FrameRecordView& view, const QString& path)
{
    StorePlayer player(&view);
    QEventLoop loop;
    QElapsedTimer clock;
    OpenTimes times;
    QObject::connect(&player, &StorePlayer::opened, &loop, [&](const StoreInfo& info) {
        times.opened = double(clock.nsecsElapsed()) / 1e6;
        if (info.ok && !info.empty)
            player.show(info.firstId);
        else
            loop.quit();
    });
    QObject::connect(&player, &StorePlayer::shown, &loop, [&] { loop.quit(); });
    clock.start();
    player.open(path);
    loop.exec();
    times.shown = double(clock.nsecsElapsed()) / 1e6;
    return times;
}

// The H.264 data of every record, one after the other (an Annex B stream).
bool writeRawStream(const QString& store, const QString& out, qint64* records)
{
    Error error;
    auto reader = openStoreReader(QFile::encodeName(store).toStdString(), &error);
    std::int64_t first = 0, last = 0;
    if (!reader || !reader->bounds(&first, &last, &error))
        return false;
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (std::int64_t id = first; id <= last; ++id) {
        StoreRecord record;
        if (reader->read(id, &record, &error) != ReadStatus::Ok)
            continue;
        const auto parsed = parseFrameRecord(record.pic, &error);
        if (parsed)
            file.write(reinterpret_cast<const char*>(parsed->data.data()),
                       qint64(parsed->data.size()));
    }
    *records = last - first + 1;
    return true;
}

void measureExport(const QString& store)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.mkv");
    double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    const ExportResult result = exportFrameStore(QFile::encodeName(store).toStdString(),
                                                 QFile::encodeName(ours).toStdString());
    const double ourWall = double(clock.nsecsElapsed()) / 1e9;
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpu;
    if (!result.ok()) {
        std::printf("export failed: %s\n", qPrintable(result.error.text));
        return;
    }
    qint64 records = 0;
    const QString raw = dir.filePath("stream.h264");
    if (!writeRawStream(store, raw, &records))
        return;
    cpu = cpuSeconds(RUSAGE_CHILDREN);
    clock.restart();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-framerate", "5", "-i", raw, "-c", "copy", "-y",
                            dir.filePath("ffmpeg.mkv")});
    ffmpeg.waitForFinished(-1);
    const double theirWall = double(clock.nsecsElapsed()) / 1e9;
    const double theirCpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    std::printf("export to .mkv (copy): %lld records, %.2f s wall, %.2f s CPU, %.0f records/s\n",
                (long long)result.written, ourWall, ourCpu, double(result.written) / ourWall);
    std::printf("ffmpeg -c copy of the same stream: %.2f s wall, %.2f s CPU, %.0f records/s\n",
                theirWall, theirCpu, double(records) / theirWall);
    std::printf("ours / ffmpeg (wall): %.2f\n", ourWall / theirWall);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE.Av [records]\n", argv[0]);
        return 2;
    }
    const QString store = QString::fromLocal8Bit(argv[1]);
    const int records = argc > 2 ? std::atoi(argv[2]) : 18'000;
    if (!QFile::exists(store)) {
        std::fprintf(stderr, "making %s (%d records) ...\n", argv[1], records);
        if (!makeStore(store, records))
            return 1;
    }
    FrameRecordView view;
    view.resize(608, 456);
    view.show();

    std::vector<double> answers;
    std::vector<double> firsts;
    for (int i = 0; i < 7; ++i) {
        const OpenTimes times = openAndShowFirst(view, store);
        answers.push_back(times.opened);
        firsts.push_back(times.shown);
    }
    std::printf("open the store: median %.1f ms; and show record 1: median %.1f ms (of 7)\n",
                median(answers), median(firsts));

    StorePlayer player(&view);
    QEventLoop wait;
    StoreInfo info;
    QObject::connect(&player, &StorePlayer::opened, &wait, [&](const StoreInfo& i) {
        info = i;
        wait.quit();
    });
    player.open(store);
    wait.exec();
    if (!info.ok || info.empty)
        return 1;
    showAndWait(player, info.firstId);

    const double before = residentMiB();
    std::vector<double> sequential;
    const qint64 playTo = std::min<qint64>(info.lastId, info.firstId + 3000);
    for (qint64 id = info.firstId + 1; id <= playTo; ++id)
        sequential.push_back(showAndWait(player, id));
    const double after = residentMiB();

    std::mt19937 random(42);
    std::uniform_int_distribution<qint64> anywhere(info.firstId, info.lastId);
    std::vector<double> jumps;
    for (int i = 0; i < 300; ++i)
        jumps.push_back(showAndWait(player, anywhere(random)));
    const double seq = median(sequential);
    const double jump = median(jumps);
    const double decode = decodeInSequence(store, 3000);
    std::printf("decode one record in sequence: median %.2f ms\n", decode);
    std::printf("show one record in sequence (play): median %.2f ms (%zu records)\n", seq,
                sequential.size());
    std::printf("show one record at random: median %.2f ms (300 jumps)\n", jump);
    std::printf("random show / decode in sequence: %.1f\n", jump / decode);
    std::printf("random show / show in sequence: %.1f\n", jump / seq);
    std::printf("resident memory: %.1f MiB before, %.1f MiB after %zu records\n", before, after,
                sequential.size());
    measureExport(store);
    return 0;
}
