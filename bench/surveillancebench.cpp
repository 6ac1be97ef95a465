// The surveillance window at full load: six lines of a 640 x 480 pattern at
// 15 frames per second, all recording at 5 frames per second into frame
// stores, all watched for motion.
//   orvalo_surveillance_bench [MINUTES]
// Prints, for the first minute and for the whole run: CPU per line (user +
// system time of the process / 6), records stored per second per line, and
// the resident memory after 1 minute and at the end.
#include "surveillance/storecheck.h"
#include "surveillance/surveillancewindow.h"
#include "surveillance/windowtesting.h"

#include "benchmeasure.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace orvalo;

namespace {

using namespace orvalo::bench;

constexpr int kLines = 6;

void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Records in every store of line n (1-based) in `folder`.
std::array<std::int64_t, kLines> recordsPerLine(const QString& folder)
{
    std::array<std::int64_t, kLines> counts{};
    for (const QString& name : QDir(folder).entryList({"*.Av"}, QDir::Files)) {
        for (int n = 1; n <= kLines; ++n) {
            if (!name.contains(QStringLiteral("--(%1)").arg(n)))
                continue;
            counts[std::size_t(n - 1)] +=
                std::max<std::int64_t>(test::storedRecords(QDir(folder).filePath(name)), 0);
        }
    }
    return counts;
}

void report(const char* label, double seconds, double cpu,
            const std::array<std::int64_t, kLines>& records)
{
    std::printf("%s: %.0f s, CPU %.1f %% of a core in all, %.1f %% per line\n", label, seconds,
                100 * cpu / seconds, 100 * cpu / seconds / kLines);
    std::printf("  records per second per line:");
    for (std::int64_t r : records)
        std::printf(" %.2f", double(r) / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString sources;
    // Moving patterns whose cost per frame stays flat (the fractal pattern
    // zooms in and grows dearer by the minute until its line starves).
    const char* patterns[] = {"testsrc2", "testsrc", "testsrc2", "testsrc", "testsrc2", "testsrc"};
    for (const char* pattern : patterns)
        sources += QStringLiteral("test:%1:size=640x480:rate=15;").arg(QLatin1String(pattern));
    qputenv("ORVALO_SOURCES", sources.toUtf8());
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(QString::fromLocal8Bit(argv[1]).toInt(), 1) : 10;

    const test::ScratchHome home({{"质量", "5"}, {"间隔", "60"}});

    SurveillanceWindow window;
    window.show();
    for (int n = 1; n <= kLines; ++n) {
        if (n > 1)
            test::answerSourceDialog(n);
        window.ui().摄像头数->click();
    }
    pump(3000); // the sources connect
    for (int n = 1; n <= kLines; ++n) {
        window.ui().radios[std::size_t(n - 1)]->click();
        window.ToggleRecording();
        window.ui().报警按钮->click();
        if (window.RecordSeconds(n) != 1)
            std::printf("line %d did not start recording\n", n);
    }
    pump(5000); // warm-up
    const double cpu0 = cpuSeconds();
    const auto records0 = recordsPerLine(home.video());
    QElapsedTimer clock;
    clock.start();

    pump(60'000);
    const double oneMinuteSeconds = double(clock.elapsed()) / 1000;
    const double cpu1 = cpuSeconds();
    auto records1 = recordsPerLine(home.video());
    const double rss1 = residentMiB();
    auto delta = records1;
    for (int i = 0; i < kLines; ++i)
        delta[std::size_t(i)] -= records0[std::size_t(i)];
    report("first minute", oneMinuteSeconds, cpu1 - cpu0, delta);
    std::printf("  resident memory after 1 minute: %.1f MiB\n", rss1);
    std::fflush(stdout);

    if (minutes > 1) {
        for (int minute = 2; minute <= minutes; ++minute) {
            pump(60'000);
            const auto now = recordsPerLine(home.video());
            std::printf("  minute %d: records", minute);
            for (int n = 1; n <= kLines; ++n)
                std::printf(" %lld", static_cast<long long>(now[std::size_t(n - 1)]));
            for (int n = 1; n <= kLines; ++n)
                if (const QString error = window.lineStore(n).lastError(); !error.isEmpty())
                    std::printf(" [line %d: %s]", n, qPrintable(error));
            std::printf("\n");
            std::fflush(stdout);
        }
        const double seconds = double(clock.elapsed()) / 1000;
        const double cpu = cpuSeconds();
        auto records = recordsPerLine(home.video());
        for (int i = 0; i < kLines; ++i)
            records[std::size_t(i)] -= records0[std::size_t(i)];
        const double rss = residentMiB();
        report("whole run", seconds, cpu - cpu0, records);
        std::printf("  resident memory after %d minutes: %.1f MiB (%+.1f %%)\n", minutes, rss,
                    100 * (rss - rss1) / rss1);
    }
    return 0;
}
