// Orvalo: start-up. Long-lived objects first, then MainWindow's creation
// sequence, then the event loop until ExitProgram.
#include "app/mainwindow.h"
#include "app/rundirectory.h"
#include "core/appstate.h"
#include "core/qttranslations.h"
#include "skin/skinengine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the promotion's web view
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalo"));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives on in the tray
    orvalo::installQtTranslations();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Run directory (settings, photos, recordings)."),
                            QStringLiteral("DIR"));
    QCommandLineOption source(QStringLiteral("source"),
                              QStringLiteral("Extra video source: test:PATTERN, file:PATH, rtsp:// or http:// (repeatable)."),
                              QStringLiteral("URL"));
    QCommandLineOption offline(QStringLiteral("offline"),
                               QStringLiteral("No online services: no request leaves the machine (also ORVALO_OFFLINE=1)."));
    parser.addOption(home);
    parser.addOption(source);
    parser.addOption(offline);
    parser.process(app);
    if (parser.isSet(offline))
        qputenv("ORVALO_OFFLINE", "1");

    // Sources from the command line join those of ORVALO_SOURCES.
    QStringList sources = qEnvironmentVariable("ORVALO_SOURCES").split(';', Qt::SkipEmptyParts);
    sources += parser.values(source);
    qputenv("ORVALO_SOURCES", sources.join(';').toUtf8());

    orvalo::AppState& state = orvalo::appState();
    state.runDirectory = orvalo::resolveRunDirectory(parser.value(home), QApplication::applicationDirPath());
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
