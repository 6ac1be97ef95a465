// Orvalo: start-up. Long-lived objects first, then MainWindow's creation
// sequence, then the event loop until ExitProgram.
#include "app/mainwindow.h"
#include "app/rundirectory.h"
#include "core/appstate.h"
#include "core/qttranslations.h"
#include "media/ffmpeg.h"
#include "playback/playbacktext.h"
#include "skin/skinengine.h"
#include "store/storeexport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_exportCancel{false};

void onExportInterrupt(int)
{
    g_exportCancel = true;
}

// `orvalo --export STORE OUT`: the store's records as a video file, with
// progress on the terminal. Runs before anything needs a display, so it
// works on a machine without a desktop. Exit code 0 on success, 1 when the
// export fails, 2 for a wrong command line, 130 when interrupted.
int runExportCommand(int argc, char* argv[], int at)
{
    if (argc != at + 3) {
        std::fprintf(stderr, "用法：%s --export 存储文件.Av 输出文件.mkv（或 .mp4、.avi）\n",
                     argv[0]);
        return 2;
    }
    const std::string store = argv[at + 1];
    const std::string out = argv[at + 2];
    struct sigaction action {};
    action.sa_handler = onExportInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    orvalo::registerAvDevices(); // also keeps the codecs' chatter off the terminal
    const bool terminal = isatty(STDERR_FILENO) != 0;
    auto lastShown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    int lastTenth = -1;
    orvalo::ExportOptions options;
    options.cancel = &g_exportCancel;
    options.progress = [&](std::int64_t done, std::int64_t total) {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        const auto now = std::chrono::steady_clock::now();
        if (terminal && (now - lastShown > std::chrono::milliseconds(200) || done == total)) {
            lastShown = now;
            std::fprintf(stderr, "\r导出中：%lld/%lld（%d%%）", (long long)done, (long long)total,
                         percent);
        } else if (!terminal && percent / 10 != lastTenth) {
            lastTenth = percent / 10;
            std::fprintf(stderr, "导出中：%lld/%lld（%d%%）\n", (long long)done, (long long)total,
                         percent);
        }
    };
    const orvalo::ExportResult result = orvalo::exportFrameStore(store, out, options);
    if (terminal)
        std::fprintf(stderr, "\n");
    const QString text = orvalo::exportResultText(result, QString::fromLocal8Bit(out.c_str()));
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return result.failure == orvalo::ExportFailure::Cancelled ? 130 : 1;
    }
    std::printf("%s\n", text.toLocal8Bit().constData());
    return 0;
}

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the run the quiet way, from the event loop.
void watchTerminationSignals(orvalo::MainWindow& window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] ssize_t n = read(g_signalPipe[0], &byte, 1);
        window.quitQuietly();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--export") == 0 || std::strcmp(argv[i], "-export") == 0)
            return runExportCommand(argc, argv, i);
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the promotion's web view
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalo"));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives on in the tray
    orvalo::installQtTranslations();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption home(QStringLiteral("home"),
                            QStringLiteral("Run directory (settings, photos, recordings)."),
                            QStringLiteral("DIR"));
    QCommandLineOption source(
        QStringLiteral("source"),
        QStringLiteral(
            "Extra video source: test:PATTERN, file:PATH, rtsp:// or http:// (repeatable)."),
        QStringLiteral("URL"));
    QCommandLineOption offline(
        QStringLiteral("offline"),
        QStringLiteral("No online services: no request leaves the machine (also ORVALO_OFFLINE=1)."));
    QCommandLineOption exportStore(
        QStringLiteral("export"),
        QStringLiteral("Export the frame store STORE to the video file OUT (.mkv, .mp4 or .avi) "
                       "and quit; needs no display."),
        QStringLiteral("STORE OUT"));
    parser.addOption(home);
    parser.addOption(source);
    parser.addOption(offline);
    parser.addOption(exportStore);
    parser.process(app);
    if (parser.isSet(offline))
        qputenv("ORVALO_OFFLINE", "1");

    // Sources from the command line join those of ORVALO_SOURCES.
    QStringList sources = qEnvironmentVariable("ORVALO_SOURCES").split(';', Qt::SkipEmptyParts);
    sources += parser.values(source);
    qputenv("ORVALO_SOURCES", sources.join(';').toUtf8());

    orvalo::AppState& state = orvalo::appState();
    state.runDirectory =
        orvalo::resolveRunDirectory(parser.value(home), QApplication::applicationDirPath());
    state.defaultIcon = QIcon(QStringLiteral(":/icons/orvalo.ico"));
    QApplication::setWindowIcon(state.defaultIcon);

    // Long-lived objects, destroyed in reverse order after the event loop;
    // the skin engine goes last because everything else draws with it.
    orvalo::SkinEngine skinEngine;
    orvalo::MainWindow mainWindow;
    watchTerminationSignals(mainWindow);
    if (mainWindow.runCreationSequence() == orvalo::MainWindow::Start::SecondInstance)
        return 0;
    if (mainWindow.exitRequested()) // ended while a start-up question was open
        return 0;
    mainWindow.show();
    return app.exec();
}
