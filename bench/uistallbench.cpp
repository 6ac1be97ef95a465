// How long the UI thread's event loop stalls while files are started and
// finished: a probe timer on the UI thread fires every 5 ms and the longest
// gap between two of its ticks, less 5 ms, is the stall.
//   orvalo_uistall_bench segments [SWITCHES]   six surveillance lines, 1-minute segments
//   orvalo_uistall_bench avi [RUNS]            start and finish a 640 x 480 H.264 AVI
//   orvalo_uistall_bench stall [SECONDS]       six lines recording while their disk takes
//                                              no write for SECONDS (2); runs itself again
//                                              over tests/support/slowdisk
// Prints the longest stall in each window of interest and over the whole run.
#include "core/appstate.h"
#include "core/background.h"
#include "core/inifile.h"
#include "deviceui/capturedevice.h"
#include "surveillance/surveillancewindow.h"
#include "surveillance/windowtesting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace orvalo;

namespace {

constexpr int kProbeMs = 5;

// The probe: records the longest gap between its ticks since the last reset.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start(kProbeMs);
    }
    void reset()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }
    // Longest stall since reset, in milliseconds: the longest gap between
    // ticks beyond the probe's period.
    double longest() const { return std::max(double(m_longest) / 1e6 - kProbeMs, 0.0); }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;    // ns
    qint64 m_longest = 0; // ns
};

void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Six generated 640 x 480 sources at 15 frames a second, one for each line.
void useSixTestSources()
{
    QString sources;
    for (int i = 0; i < 6; ++i)
        sources += QStringLiteral("test:testsrc2:size=640x480:rate=15;");
    qputenv("ORVALO_SOURCES", sources.toUtf8());
}

// Six lines on the window, each showing its camera's picture.
void showSixLines(SurveillanceWindow& window)
{
    window.show();
    for (int n = 1; n <= 6; ++n)
        test::addLine(window, 1);
    for (int n = 1; n <= 6; ++n)
        test::waitForPicture(window, n);
}

int segments(int switches)
{
    useSixTestSources();
    test::ScratchHome home({{"质量", "5"}, {"间隔", "1"}});
    SurveillanceWindow window;
    showSixLines(window);
    StallProbe probe;
    for (int n = 1; n <= 6; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        probe.reset();
        window.ToggleRecording();
        pump(50);
        std::printf("line %d start: longest stall %.1f ms\n", n, probe.longest());
    }
    double worst = 0;
    // What each line stores into now (no disk access on the UI thread while
    // measuring, which would stall it on its own).
    auto storePaths = [&] {
        QStringList paths;
        for (int n = 1; n <= 6; ++n)
            paths << window.lineStore(n).storePath();
        return paths;
    };
    for (int s = 1; s <= switches; ++s) {
        const QStringList before = storePaths();
        // A quiet stretch for comparison, then up to the tick before the
        // switch, then across it.
        pumpUntil([&] { return window.RecordSeconds(1) >= window.SegmentSeconds() - 4; }, 70'000);
        probe.reset();
        pump(1500);
        std::printf("quiet 1.5 s before switch %d: longest stall %.1f ms\n", s, probe.longest());
        pumpUntil([&] { return window.RecordSeconds(1) >= window.SegmentSeconds() - 1; }, 70'000);
        probe.reset();
        pumpUntil(
            [&] {
                const QStringList now = storePaths();
                for (int i = 0; i < 6; ++i)
                    if (now[i] == before[i])
                        return false;
                return true;
            },
            10'000);
        pump(1500);
        worst = std::max(worst, probe.longest());
        std::printf("segment switch %d (six lines): longest stall %.1f ms\n", s, probe.longest());
        std::fflush(stdout);
    }
    probe.reset();
    for (int n = 1; n <= 6; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        window.ToggleRecording();
    }
    pump(500);
    std::printf("six lines stopped: longest stall %.1f ms\n", probe.longest());
    std::printf("worst segment switch: %.1f ms\n", worst);
    return 0;
}

// Six lines record into a folder whose writes the slow-disk library holds up
// while its control file exists (the parent run sets both).
void stallLines(int seconds, const QString& control)
{
    SurveillanceWindow window;
    showSixLines(window);
    for (int n = 1; n <= 6; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        window.ToggleRecording();
    }
    StallProbe probe;
    pumpUntil(
        [&] {
            for (int n = 1; n <= 6; ++n)
                if (window.lineStore(n).LastStoredAt() == 0)
                    return false;
            return true;
        },
        20'000);
    pump(1000);
    probe.reset();
    pump(1500);
    std::printf("quiet 1.5 s, six lines recording: longest stall %.1f ms\n", probe.longest());
    std::fflush(stdout);

    // The disk's stall ends on its own clock: the UI thread may be the one
    // stuck waiting for it.
    QFile(control).open(QIODevice::WriteOnly);
    std::thread disk([&] {
        QThread::msleep(seconds * 1000);
        QFile::remove(control);
    });
    probe.reset();
    pump(seconds * 1000 + 2000);
    disk.join();
    const double longest = probe.longest();
    std::printf(
        "disk stalled %d s (%s): longest stall %.1f ms over the stall and the 2 s after\n", seconds,
        QFile::exists(control + ".held") ? "writes were held" : "NO write was held", longest);
    for (int n = 1; n <= 6; ++n)
        std::printf("line %d: %s, %llu records dropped\n", n,
                    window.lineStore(n).hasStore() ? "recording" : "NOT recording",
                    static_cast<unsigned long long>(window.lineStore(n).droppedFrames()));
    for (int n = 1; n <= 6; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        window.ToggleRecording();
    }
    std::printf("longest UI-thread stall: %.1f ms\n", longest);
    std::fflush(stdout);
}

int stallChild(int seconds)
{
    useSixTestSources();
    test::ScratchHome home({{"质量", "5"}, {"间隔", "1"}});
    iniWrite(appState().settingsPath, "存储路径", "Video", qEnvironmentVariable("SLOWDISK_PREFIX"));
    stallLines(seconds, qEnvironmentVariable("SLOWDISK_BLOCK"));
    waitForBackgroundWork(); // the window's last saves, before the home goes
    return 0;
}

// Runs stallChild in a child process with the slow-disk library preloaded.
int stall(int seconds)
{
    if (qEnvironmentVariableIsSet("SLOWDISK_PREFIX"))
        return stallChild(seconds);
    QTemporaryDir stores;
    QTemporaryDir controls;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOWDISK_LIBRARY));
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + ':') +
                                                   QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("SLOWDISK_PREFIX"), QDir(stores.path()).canonicalPath() + '/');
    env.insert(QStringLiteral("SLOWDISK_BLOCK"), controls.filePath(QStringLiteral("stall")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("stall"), QString::number(seconds)});
    if (!child.waitForFinished(180'000)) {
        QFile::remove(controls.filePath(QStringLiteral("stall")));
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "the stalled run did not end\n");
        return 1;
    }
    return child.exitCode();
}

int avi(int runs)
{
    qputenv("ORVALO_SOURCES", "test:testsrc2:size=640x480:rate=30");
    QTemporaryDir dir;
    CaptureDevice device;
    device.resize(320, 240);
    device.show();
    device.SetDeviceIndex(1);
    pumpUntil([&] { return device.SetPreview(true, 66); }, 10'000);
    pump(1000);
    StallProbe probe;
    std::vector<double> starts, finishes;
    for (int run = 0; run < runs; ++run) {
        const QString path = dir.filePath(QStringLiteral("r%1.avi").arg(run));
        probe.reset();
        if (!device.StartCapture(false, path, 66, false, false, false, -1)) {
            std::printf("StartCapture failed: %s\n", qPrintable(device.LastError()));
            return 1;
        }
        pump(100);
        starts.push_back(probe.longest());
        pump(5000);
        probe.reset();
        device.StopCapture();
        pump(500);
        finishes.push_back(probe.longest());
        std::printf("run %d: start %.1f ms, finish %.1f ms\n", run + 1, starts.back(),
                    finishes.back());
        std::fflush(stdout);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(finishes.begin(), finishes.end());
    std::printf("median: start %.1f ms, finish %.1f ms; worst: start %.1f ms, finish %.1f ms\n",
                starts[starts.size() / 2], finishes[finishes.size() / 2], starts.back(),
                finishes.back());
    return 0;
}

// With ORVALO_BENCH_TRACE set, every event that takes longer than 10 ms on
// the UI thread is printed with its receiver: where a stall comes from.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        if (clock.nsecsElapsed() > 10'000'000)
            std::printf("  event %d to %s (%s): %.1f ms\n", type,
                        receiver->metaObject()->className(), qPrintable(receiver->objectName()),
                        clock.nsecsElapsed() / 1e6);
        return result;
    }

private:
    const bool m_trace = !qEnvironmentVariableIsEmpty("ORVALO_BENCH_TRACE");
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int count = argc > 2 ? std::max(QString::fromLocal8Bit(argv[2]).toInt(), 1) : 0;
    if (what == QLatin1String("segments"))
        return segments(count ? count : 2);
    if (what == QLatin1String("avi"))
        return avi(count ? count : 5);
    if (what == QLatin1String("stall"))
        return stall(count ? count : 2);
    std::fprintf(
        stderr, "usage: orvalo_uistall_bench segments [SWITCHES] | avi [RUNS] | stall [SECONDS]\n");
    return 2;
}
