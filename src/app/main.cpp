// Orvalo: start-up. Long-lived objects first, then MainWindow's creation
// sequence, then the event loop until ExitProgram.
#include "app/mainwindow.h"
#include "app/medialibraries.h"
#include "app/programicon.h"
#include "app/rundirectory.h"
#include "app/shownreport.h"
#include "app/startpictures.h"
#include "app/starttimes.h"
#include "core/appstate.h"
#include "core/qttranslations.h"
#include "core/settings.h"
#include "media/ffmpeg.h"
#include "platform/waylandsession.h"
#include "playback/playbacktext.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"
#include "store/storeexport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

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

    if (!orvalo::ffmpegLibraries().load()) {
        std::fprintf(stderr, "orvalo：%s\n",
                     orvalo::ffmpegMissingText(orvalo::ffmpegLibraries().failure())
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                         .toLocal8Bit()
                         .constData());
        return 1;
    }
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

// The --help text. Kept beside the options below; the program's one
// language is Chinese, so the help is too.
constexpr char kUsage[] =
    "用法：orvalo [选项]\n"
    "Orvalo：摄像头拍照、录像、监控防盗与录像回放。\n"
    "\n"
    "选项：\n"
    "  -h, --help                  显示本帮助，然后退出。\n"
    "  -v, --version               显示版本号，然后退出。\n"
    "  --home 文件夹               运行文件夹（存放设置、照片和录像）。\n"
    "  --source 地址               增加一个视频源：test:图案、file:文件路径、\n"
    "                              rtsp:// 或 http:// 地址（可多次给出）。\n"
    "  --offline                   不使用在线服务：不向外发送任何请求\n"
    "                              （也可设环境变量 ORVALO_OFFLINE=1）。\n"
    "  --export 录像库 输出文件    把录像库文件（.Av）导出为视频文件（.mkv、.mp4\n"
    "                              或 .avi）后退出；不需要图形界面。\n"
    "\n"
    "环境变量 ORVALO_SOURCES 可给出更多视频源，以“;”分隔。\n";

bool isHelpOption(const char* arg)
{
    for (const char* help : {"-h", "--help", "-help", "-?", "--help-all"}) {
        if (std::strcmp(arg, help) == 0)
            return true;
    }
    return false;
}

// The option among ours that ends the command line without its value
// ("orvalo --home"), or null.
const char* optionMissingItsValue(int argc, char* argv[])
{
    if (argc < 2)
        return nullptr;
    const char* last = argv[argc - 1];
    for (const char* option : {"--home", "--source"}) {
        if (std::strcmp(last, option) == 0)
            return last;
    }
    return nullptr;
}

// Whether Qt will find a desktop to show the windows on. Without one it
// would abort with its English platform-plugin message; the program says
// it in one line instead. A platform the user chose (QT_QPA_PLATFORM,
// -platform) and a Wayland session are left to Qt.
bool desktopReachable(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "-display") == 0)
            return true;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// The options of ours, and with `withQtOptions` those Qt takes out of the
// command line itself (so that a check made before Qt has seen them lets
// them through). Single-dash words are whole options, as Qt's are.
struct ProgramOptions {
    QCommandLineOption home{QStringLiteral("home"), QString(), QStringLiteral("DIR")};
    QCommandLineOption source{QStringLiteral("source"), QString(), QStringLiteral("URL")};
    QCommandLineOption offline{QStringLiteral("offline")};

    void addTo(QCommandLineParser& parser, bool withQtOptions) const
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(home);
        parser.addOption(source);
        parser.addOption(offline);
        if (!withQtOptions)
            return;
        for (const char* name :
             {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
              "qwindowicon", "qwindowtitle", "display", "geometry", "title", "name", "visual",
              "style", "stylesheet", "session", "qmljsdebugger"})
            parser.addOption(
                QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
        for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
            parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }
};

// The unknown options of the command line as the user wrote them, for the
// one-line error (empty when there are none).
QStringList unknownOptionsShown(const QCommandLineParser& parser)
{
    QStringList shown;
    for (const QString& name : parser.unknownOptionNames())
        shown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return shown;
}

// On a Wayland session with XWayland the program runs as an X11 client:
// the skin's own window frames and positions and the F9 grab need X11.
// A platform the user chose is kept; without XWayland Qt's Wayland
// platform is used.
void preferXWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (orvalo::isWaylandSession() && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// One line on the terminal for a wrong command line; exit code 2.
int commandLineError(const QString& what)
{
    std::fprintf(stderr, "orvalo：%s。请用 orvalo --help 查看可用的选项。\n",
                 what.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    orvalo::startMark("main");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--export") == 0 || std::strcmp(argv[i], "-export") == 0)
            return runExportCommand(argc, argv, i);
    }
    // Help, version and a missing value are answered before Qt looks for a
    // display, so they work on a machine without a desktop.
    for (int i = 1; i < argc; ++i) {
        if (isHelpOption(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("Orvalo %s\n", ORVALO_VERSION);
            return 0;
        }
    }
    if (const char* option = optionMissingItsValue(argc, argv))
        return commandLineError(
            QStringLiteral("选项 %1 后面缺少值").arg(QString::fromLocal8Bit(option)));

    // An unknown option is a wrong command line with or without a desktop.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QCommandLineParser early;
        ProgramOptions().addTo(early, true);
        early.parse(arguments);
        const QStringList unknown = unknownOptionsShown(early);
        if (!unknown.isEmpty())
            return commandLineError(
                QStringLiteral("未知的选项 %1").arg(unknown.join(QStringLiteral("、"))));
    }

    if (!desktopReachable(argc, argv)) {
        std::fprintf(stderr, "orvalo：需要图形桌面才能运行（没有找到可用的显示）。"
                             "不需要桌面的只有 --help、--version 和 --export。\n");
        return 1;
    }

    preferXWayland();
    QApplication app(argc, argv);
    orvalo::startMark("application");
    // A worker decodes the pictures of the first paint while this thread
    // sets up and builds the main window.
    orvalo::StartPictures startPictures(orvalo::MainWindow::firstPaintPictures());
    // The font database (fontconfig's set-up and the list of installed
    // fonts) is filled on a worker while the main window is built: the
    // first text painted needs it, and on this thread it came between the
    // window's show and its first paint. Qt's font database may be used
    // from any thread; a use here before the worker is done waits for it.
    // Joined before the application object goes.
    // It also measures a text in the skin's font once: for each family and
    // script it meets (Han and Latin in the skin's "宋体", which most
    // machines lack, and in the face standing in for it) Qt asks fontconfig
    // for the fonts to fall back on, a sort of every installed font whose
    // answer Qt keeps for all threads and the first paint would wait for.
    std::jthread fontDatabase([] {
        QFontDatabase::families();
        const QString text = QStringLiteral("使用Orvalo，玩转您的摄像头。");
        QFontMetricsF(orvalo::skinFont(orvalo::kDefaultSkinFont, 12)).horizontalAdvance(text);
        QFontMetricsF(QFont()).horizontalAdvance(text); // the controls' own font
    });
    QApplication::setApplicationName(QStringLiteral("Orvalo"));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives on in the tray
    orvalo::useChineseLanguage();

    // Qt has taken its own options (-platform, -display, ...) out by now.
    QCommandLineParser parser;
    const ProgramOptions options;
    options.addTo(parser, false);
    if (!parser.parse(QApplication::arguments())) {
        const QStringList unknown = unknownOptionsShown(parser);
        if (unknown.isEmpty()) { // Qt's own words, translated with the rest of Qt
            QString text = parser.errorText();
            while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002)))
                text.chop(1);
            return commandLineError(text);
        }
        return commandLineError(
            QStringLiteral("未知的选项 %1").arg(unknown.join(QStringLiteral("、"))));
    }
    if (parser.isSet(options.offline))
        qputenv("ORVALO_OFFLINE", "1");

    // Sources from the command line join those of ORVALO_SOURCES.
    QStringList sources = qEnvironmentVariable("ORVALO_SOURCES").split(';', Qt::SkipEmptyParts);
    sources += parser.values(options.source);
    qputenv("ORVALO_SOURCES", sources.join(';').toUtf8());

    orvalo::AppState& state = orvalo::appState();
    state.runDirectory =
        orvalo::resolveRunDirectory(parser.value(options.home), QApplication::applicationDirPath());

    // Long-lived objects, destroyed in reverse order after the event loop;
    // the skin engine goes last because everything else draws with it.
    orvalo::SkinEngine skinEngine;
    orvalo::MainWindow mainWindow;
    orvalo::startMark("main window built");
    // The windows and the tray take the icon's small pictures.
    state.defaultIcon = orvalo::programIcon(startPictures.takeIconPictures());
    QApplication::setWindowIcon(state.defaultIcon);
    startPictures.giveTo(skinEngine);
    orvalo::startMark("pictures");
    watchTerminationSignals(mainWindow);
    if (mainWindow.runCreationSequence() == orvalo::MainWindow::Start::SecondInstance)
        return 0;
    if (mainWindow.exitRequested()) // ended while a start-up question was open
        return 0;
    orvalo::startMark("creation sequence");
    orvalo::reportFirstShowWhenAsked(&mainWindow);
    mainWindow.show();
    orvalo::startMark("shown");
    const int code = app.exec();
    orvalo::SaveStartSettings(); // a run that ended before its window was painted
    return code;
}
