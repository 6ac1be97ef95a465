// Six network cameras on one surveillance window: the cost of a line.
//   orvalo_networkcameras_bench [SECONDS] [minimised] [remote]
// Starts six local MJPEG cameras (ffmpeg serving a 640 x 480 testsrc2 at 15
// frames a second over HTTP, started again whenever a client leaves), opens
// SurveillanceWindow (offscreen) with one line per camera, all previewing,
// recording into frame stores at 5 frames a second and watched for motion.
// After 10 s of warm-up it measures SECONDS (default 60) and prints CPU per
// line (user + system time of this process / 6; the cameras are other
// processes), records per second per line and MB stored per camera-minute.
// With `minimised` the window is minimised once the lines record, as it is
// for most of a surveillance day.
// With `remote` the remote view is on (on 127.0.0.1) and one viewer, six
// curl processes outside this one, watches all six lines' picture streams
// for the whole measurement: what the program spends serving them (taking
// the lines' pictures: these MJPEG cameras' own JPEGs, passed on as they
// came; TLS) is in the CPU per line, and the pictures each viewer got a
// second are printed. The quality part is left out then.
// Then one line watches a still camera for 15 s, and the PSNR of its stored
// records against the still picture tells the quality kept on the way.
#include "app/remotelinefeed.h"
#include "core/background.h"
#include "core/inifile.h"
#include "media/bitmap.h"
#include "remote/remoteclient.h"
#include "store/framecodec.h"
#include "surveillance/storecheck.h"
#include "surveillance/surveillancewindow.h"
#include "surveillance/windowtesting.h"

#include "benchmeasure.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace orvalo;

namespace {

using namespace orvalo::bench;

constexpr int kLines = 6;

void pump(int ms)
{
    // An event loop that sleeps between events: the measured CPU is the
    // window's, not a polling loop's.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One camera: ffmpeg serving MJPEG over HTTP to one client at a time, started
// again when its client leaves.
class Camera {
public:
    Camera(QStringList input, int port) : m_input(std::move(input)), m_port(port)
    {
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (!m_stopping)
                start();
        });
        start();
    }
    ~Camera()
    {
        m_stopping = true;
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/cam.mjpg").arg(m_port); }

private:
    void start()
    {
        m_process.start(
            QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-re"} + m_input +
                QStringList{"-c:v", "mjpeg", "-q:v", "5", "-f", "mpjpeg", "-listen", "1", url()});
    }
    QStringList m_input;
    int m_port;
    QProcess m_process;
    bool m_stopping = false;
};

struct StoreTotals {
    std::array<std::int64_t, kLines> records{};
    std::int64_t bytes = 0;
};

StoreTotals storeTotals(const QString& folder)
{
    StoreTotals totals;
    for (const QString& name : QDir(folder).entryList({"*.Av"}, QDir::Files)) {
        for (int n = 1; n <= kLines; ++n) {
            if (!name.contains(QStringLiteral("--(%1)").arg(n)))
                continue;
            totals.records[std::size_t(n - 1)] +=
                std::max<std::int64_t>(test::storedRecords(QDir(folder).filePath(name)), 0);
        }
        totals.bytes += QFileInfo(QDir(folder).filePath(name)).size();
    }
    return totals;
}

void recordAll(SurveillanceWindow& window, int lines)
{
    for (int n = 1; n <= lines; ++n) {
        test::waitForPicture(window, n);
        window.ui().radios[std::size_t(n - 1)]->click();
        window.ToggleRecording();
        window.ui().报警按钮->click();
    }
}

void stopAll(SurveillanceWindow& window, int lines)
{
    for (int n = 1; n <= lines; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        if (window.RecordSeconds(n) > 0)
            window.ToggleRecording();
    }
    pump(500);
    waitForBackgroundWork();
}

double psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Mean PSNR of every record in the stores of `folder` against `still`.
double storedPsnr(const QString& folder, const QImage& still, int* count)
{
    double total = 0;
    *count = 0;
    for (const QString& name : QDir(folder).entryList({"*.Av"}, QDir::Files)) {
        const std::unique_ptr<StoreReader> reader =
            openStoreReader(QFile::encodeName(QDir(folder).filePath(name)).toStdString(), nullptr);
        std::int64_t first = 0, last = 0;
        if (!reader || !reader->bounds(&first, &last, nullptr))
            continue;
        FrameRecordDecoder decoder;
        for (std::int64_t id = first; id <= last && last > 0; ++id) {
            StoreRecord record;
            BgrPicture picture;
            if (reader->read(id, &record, nullptr) != ReadStatus::Ok ||
                !decoder.decode(record.pic, picture, nullptr))
                continue;
            const QImage shown(picture.pixels.data(), picture.width, picture.height,
                               picture.width * 3, QImage::Format_BGR888);
            if (shown.size() != still.size())
                continue;
            total += psnr(shown, still);
            ++*count;
        }
    }
    return *count ? total / *count : 0;
}

// Switches the program's remote view on at 127.0.0.1 and starts one
// viewer of every line (curl, outside this process, writing what it gets
// to `folder`/line<n>); the viewers go with the returned list.
std::vector<std::unique_ptr<QProcess>> watchAllLines(const QString& folder)
{
    RemoteViewSettings settings;
    settings.enabled = true;
    settings.port = 0;
    const QString password = QStringLiteral("bench-password");
    settings.passwordHash = hashRemotePassword(password);
    RemoteView& view = programRemoteView();
    view.setAddressOverride(QHostAddress::LocalHost);
    view.apply(settings);
    test::waitUntil([&] { return view.state() != RemoteView::State::Starting; }, 30000);
    std::vector<std::unique_ptr<QProcess>> viewers;
    if (view.state() != RemoteView::State::On) {
        std::fprintf(stderr, "remote view: %s\n", qPrintable(view.errorText()));
        return viewers;
    }
    test::RemoteClient client(QHostAddress::LocalHost, view.port(), view.fingerprint());
    const QByteArray session = test::RemoteClient::sessionOf(client.login(password.toUtf8()));
    // The self-signed certificate is taken by its key alone.
    const QList<QSslCertificate> certs =
        QSslCertificate::fromPath(serverCertificatePath(appState().runDirectory));
    const QByteArray pin = certs.isEmpty() ? QByteArray()
                                           : QCryptographicHash::hash(certs[0].publicKey().toDer(),
                                                                      QCryptographicHash::Sha256)
                                                 .toBase64();
    for (int n = 1; n <= kLines; ++n) {
        auto curl = std::make_unique<QProcess>();
        curl->start(
            QStringLiteral("curl"),
            {"-sk", "--pinnedpubkey", "sha256//" + QString::fromLatin1(pin), "--cookie",
             "orvalo_view=" + QString::fromLatin1(session), "-o",
             folder + QStringLiteral("/line%1").arg(n),
             QStringLiteral("https://127.0.0.1:%1/stream?line=%2").arg(view.port()).arg(n)});
        viewers.push_back(std::move(curl));
    }
    test::waitUntil([&] { return view.watchedLines() == (1u << kLines) - 1; }, 30000);
    std::printf("remote view on, lines watched: %s\n",
                view.watchedLines() == (1u << kLines) - 1 ? "all six" : "NOT ALL");
    return viewers;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(QString::fromLocal8Bit(argv[1]).toInt(), 10) : 60;
    bool minimised = false;
    bool remote = false;
    for (int i = 2; i < argc; ++i) {
        minimised = minimised || qstrcmp(argv[i], "minimised") == 0;
        remote = remote || qstrcmp(argv[i], "remote") == 0;
    }

    std::vector<std::unique_ptr<Camera>> cameras;
    QString sources;
    for (int n = 0; n < kLines; ++n) {
        cameras.push_back(std::make_unique<Camera>(
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=15"}, freePort()));
        sources += cameras.back()->url() + ';';
    }
    qputenv("ORVALO_SOURCES", sources.toUtf8());
    pump(1500); // the servers listen

    double cpuPerLine = 0;
    std::array<double, kLines> rates{};
    std::array<double, kLines> viewedRates{};
    double megabytesPerCameraMinute = 0;
    {
        test::ScratchHome home({{"质量", "5"}, {"间隔", "60"}});
        SurveillanceWindow window;
        window.show();
        for (int n = 1; n <= kLines; ++n)
            test::addLine(window, n);
        recordAll(window, kLines);
        if (minimised)
            window.showMinimized();
        std::vector<std::unique_ptr<QProcess>> viewers;
        QTemporaryDir received;
        if (remote)
            viewers = watchAllLines(received.path());
        QElapsedTimer watching;
        watching.start();
        pump(10'000); // warm-up
        const StoreTotals before = storeTotals(home.video());
        const double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        pump(seconds * 1000);
        const double elapsed = double(clock.elapsed()) / 1000;
        const double cpu = cpuSeconds() - cpu0;
        const StoreTotals after = storeTotals(home.video());
        for (auto& viewer : viewers) {
            viewer->kill();
            viewer->waitForFinished(3000);
        }
        if (remote) {
            const double watched = double(watching.elapsed()) / 1000;
            for (int n = 1; n <= kLines; ++n) {
                QFile file(received.filePath(QStringLiteral("line%1").arg(n)));
                const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
                viewedRates[std::size_t(n - 1)] = double(bytes.count("X-Line:")) / watched;
            }
        }
        programRemoteView().stop();
        stopAll(window, kLines);
        const StoreTotals closed = storeTotals(home.video());
        cpuPerLine = cpu / elapsed / kLines;
        std::int64_t allRecords = 0;
        for (int i = 0; i < kLines; ++i) {
            rates[std::size_t(i)] =
                double(after.records[std::size_t(i)] - before.records[std::size_t(i)]) / elapsed;
            allRecords += closed.records[std::size_t(i)];
        }
        // Bytes per record of the closed stores, at the measured rate.
        const double bytesPerRecord = allRecords ? double(closed.bytes) / double(allRecords) : 0;
        double meanRate = 0;
        for (double r : rates)
            meanRate += r / kLines;
        megabytesPerCameraMinute = bytesPerRecord * meanRate * 60 / 1e6;
    }
    cameras.clear();

    if (remote) {
        std::printf("six MJPEG cameras 640x480 at 15 fps, stored at 5 fps, motion on, %d s%s, "
                    "remote view watched on all six lines:\n",
                    seconds, minimised ? ", window minimised" : "");
        std::printf("  CPU per line: %.3f core (%.1f %%)\n", cpuPerLine, 100 * cpuPerLine);
        std::printf("  records per second, lines 1 ... 6:");
        for (double r : rates)
            std::printf(" %.2f", r);
        std::printf("\n  pictures a second each viewer got, lines 1 ... 6:");
        for (double r : viewedRates)
            std::printf(" %.2f", r);
        std::printf("\n");
        return 0;
    }

    // Quality: a still picture through the whole path.
    QTemporaryDir files;
    const QString stillPath = files.filePath("still.png");
    QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480",
                                 "-frames:v", "1", "-y", stillPath});
    const QImage still = QImage(stillPath).convertToFormat(QImage::Format_RGB32);
    Camera stillCamera({"-loop", "1", "-framerate", "15", "-i", stillPath}, freePort());
    qputenv("ORVALO_SOURCES", stillCamera.url().toUtf8());
    pump(1500);
    double quality = 0;
    int qualityRecords = 0;
    {
        test::ScratchHome home({{"质量", "5"}, {"间隔", "60"}});
        SurveillanceWindow window;
        window.show();
        test::addLine(window, 1);
        recordAll(window, 1);
        pump(15'000);
        stopAll(window, 1);
        quality = storedPsnr(home.video(), still, &qualityRecords);
    }

    std::printf("six MJPEG cameras 640x480 at 15 fps, stored at 5 fps, motion on, %d s%s:\n",
                seconds, minimised ? ", window minimised" : "");
    std::printf("  CPU per line: %.3f core (%.1f %%)\n", cpuPerLine, 100 * cpuPerLine);
    std::printf("  records per second, lines 1 ... 6:");
    for (double r : rates)
        std::printf(" %.2f", r);
    std::printf("\n  MB stored per camera-minute: %.2f\n", megabytesPerCameraMinute);
    std::printf("  PSNR of stored records against the still source: %.2f dB (%d records)\n",
                quality, qualityRecords);
    return 0;
}
