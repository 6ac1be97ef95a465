// Time to the first picture: build/orvalo against a bare Qt Widgets program
// (orvalo_start_bare, built beside this bench), started alternately on the
// same display, each with a fresh HOME (so a first start of Orvalo, which
// writes its settings), offline, with ORVALO_REPORT_SHOWN set.
//   orvalo_start_bench [RUNS] [PROGRAM]
// A start is timed from just before exec to the line the program writes to
// standard error after the first paint of its main window
// (src/app/shownreport.h). Then the shared libraries it has mapped are
// counted from /proc/PID/maps, and it is ended with SIGTERM. Prints every
// run, the medians, their ratio and the libraries of Qt WebEngine, Quick and
// QML that a start maps (there should be none).
#include "app/shownreport.h"
#include "benchmeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using orvalo::bench::median;

namespace {

struct Start {
    double ms = -1;    // exec to the line; -1 when it never came
    int libraries = 0; // shared objects mapped at that moment
    QStringList heavy; // of them, WebEngine, Quick and QML
};

QSet<QString> mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    static const QRegularExpression sharedObject(QStringLiteral("\\.so(\\.[0-9]+)*$"));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        if (sharedObject.match(path).hasMatch())
            files.insert(path);
    }
    return files;
}

Start timeOneStart(const QString& program, const QStringList& arguments)
{
    Start start;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(name);
    env.insert("ORVALO_REPORT_SHOWN", "1");
    env.insert("ORVALO_OFFLINE", "1");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError); // what waitForReadyRead waits for
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray errors;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        errors += process.readAllStandardError();
        if (errors.contains(orvalo::kShownLine)) {
            start.ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (start.ms >= 0) {
        const QSet<QString> libraries = mappedLibraries(process.processId());
        start.libraries = int(libraries.size());
        static const QRegularExpression heavy(
            QStringLiteral("libQt6(WebEngine|Quick|Qml)[A-Za-z]*\\.so"));
        for (const QString& path : libraries) {
            if (heavy.match(path).hasMatch())
                start.heavy << path.section('/', -1);
        }
        start.heavy.sort();
    } else {
        std::fprintf(stderr, "%s did not report its window:\n%s\n", qPrintable(program),
                     errors.constData());
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return start;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, args.value(1, "7").toInt());
    const QString orvalo = args.value(2, QStringLiteral(ORVALO_BINARY_DIR "/orvalo"));
    const QString bare = QCoreApplication::applicationDirPath() + "/orvalo_start_bare";
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X server (DISPLAY)\n");
        return 2;
    }

    // One start of each first, not counted: the files come into the page cache.
    timeOneStart(bare, {});
    timeOneStart(orvalo, {});

    std::vector<double> bareMs, orvaloMs;
    std::vector<double> bareLibraries, orvaloLibraries;
    QStringList heavy;
    std::printf("run   bare ms  orvalo ms  ratio  bare libs  orvalo libs\n");
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first, so that neither always follows the other.
        Start b, o;
        if (i % 2 == 0) {
            b = timeOneStart(bare, {});
            o = timeOneStart(orvalo, {});
        } else {
            o = timeOneStart(orvalo, {});
            b = timeOneStart(bare, {});
        }
        if (b.ms < 0 || o.ms < 0)
            return 1;
        bareMs.push_back(b.ms);
        orvaloMs.push_back(o.ms);
        bareLibraries.push_back(b.libraries);
        orvaloLibraries.push_back(o.libraries);
        heavy = o.heavy;
        std::printf("%3d  %8.1f  %9.1f  %5.2f  %9d  %11d\n", i + 1, b.ms, o.ms, o.ms / b.ms,
                    b.libraries, o.libraries);
    }
    const double bareMedian = median(bareMs), orvaloMedian = median(orvaloMs);
    std::printf("median %6.1f  %9.1f  %5.2f  %9.0f  %11.0f\n", bareMedian, orvaloMedian,
                orvaloMedian / bareMedian, median(bareLibraries), median(orvaloLibraries));
    std::printf("WebEngine/Quick/QML libraries at start: %s\n",
                heavy.isEmpty() ? "none" : qPrintable(heavy.join(' ')));
    return 0;
}
