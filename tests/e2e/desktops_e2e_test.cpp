// The program on the desktops users have, each started here apart from the
// shared test display: a Wayland session (weston, headless) with XWayland,
// and an X11 desktop that has a window manager but no tray.
#include "programrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace orvalo::e2e;

namespace {

const QString kMain = QStringLiteral("^Orvalo V7\\.5$");

// A display number nobody uses.
int freeDisplayNumber()
{
    for (int n = 200; n < 400; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    }
    return -1;
}

// Runs an X tool against `display`; its standard output.
QString onDisplay(const QString& display, const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString waitForWindowOn(const QString& display, const QString& pattern, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const QStringList ids =
            onDisplay(display, QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), pattern})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.front();
        QThread::msleep(100);
    }
    return {};
}

// The ICCCM state of a top-level window: "Normal", "Iconic", or empty once
// it is withdrawn (hidden).
QString windowState(const QString& display, const QString& window)
{
    const QString text = onDisplay(display, QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("window state: (\\w+)")).match(text);
    return match.hasMatch() && match.captured(1) != QLatin1String("Withdrawn") ? match.captured(1)
                                                                               : QString();
}

bool waitForState(const QString& display, const QString& window, const QString& state,
                  int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (windowState(display, window) == state)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Waits until a window manager manages the display (it names its check
// window on the root window once it does). A program whose window maps
// before that is mapped by the X server alone and then taken over by the
// window manager as it starts, which leaves Qt's window unmapped.
bool waitForWindowManager(const QString& display, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (onDisplay(display, QStringLiteral("xprop"),
                      {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// A helper process that lives as long as the object.
class Server {
public:
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        return m_process.waitForStarted(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
};

bool haveTools(const QStringList& tools)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    }
    return true;
}

class DesktopTest : public ProgramRunTest<> {};

// On a Wayland session with XWayland the program picks X11 by itself (no
// QT_QPA_PLATFORM given), so its main window is an X11 window.
TEST_F(DesktopTest, WaylandSessionRunsThroughXWayland)
{
    if (!haveTools({QStringLiteral("weston"), QStringLiteral("Xwayland")}))
        GTEST_SKIP() << "weston and Xwayland are not installed";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const QString socket = QStringLiteral("orvalo-wl-%1").arg(QCoreApplication::applicationPid());
    const QString log = m_dir.filePath(QStringLiteral("weston.log"));
    Server weston;
    ASSERT_TRUE(weston.start(QStringLiteral("weston"),
                             {QStringLiteral("--backend=headless-backend.so"),
                              QStringLiteral("--xwayland"), QStringLiteral("--socket=") + socket,
                              QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + log}));
    // Weston names the display its XWayland listens on in its log.
    QString display;
    QElapsedTimer clock;
    clock.start();
    while (display.isEmpty() && clock.elapsed() < 20000 && weston.running()) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("listening on display (:\\d+)"))
                    .match(QString::fromUtf8(file.readAll()));
            if (match.hasMatch())
                display = match.captured(1);
        }
        if (display.isEmpty())
            QThread::msleep(50);
    }
    ASSERT_FALSE(display.isEmpty()) << "weston did not start XWayland";

    ProgramRun run(m_dir.path());
    run.unsetEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
    run.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), socket);
    run.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    run.setEnvironment(QStringLiteral("DISPLAY"), display);
    ASSERT_TRUE(run.start());
    EXPECT_FALSE(waitForWindowOn(display, kMain).isEmpty()) << run.output().toStdString();
    EXPECT_EQ(run.terminate(), 0) << run.output().toStdString();
}

// Without a tray, minimising (by the window manager or by F9) leaves the
// window in the taskbar; it is never hidden where nothing could bring it back.
TEST_F(DesktopTest, WithoutATrayMinimisingKeepsTheWindowReachable)
{
    if (!haveTools({QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xprop")}))
        GTEST_SKIP() << "Xvfb, openbox and xprop are needed";
    const int number = freeDisplayNumber();
    ASSERT_GE(number, 0);
    const QString display = QStringLiteral(":%1").arg(number);
    Server xvfb;
    ASSERT_TRUE(
        xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1024x768x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")}));
    // The X server answers (xprop prints nothing on a display that does not).
    QElapsedTimer clock;
    clock.start();
    while (onDisplay(display, QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
               .isEmpty() &&
           clock.elapsed() < 20000)
        QThread::msleep(50);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    Server openbox;
    ASSERT_TRUE(openbox.start(QStringLiteral("openbox"), {}, env));
    ASSERT_TRUE(waitForWindowManager(display, 30000))
        << "openbox " << (openbox.running() ? "running" : "ended") << ": "
        << openbox.output().toStdString();

    ProgramRun run(m_dir.path());
    run.setEnvironment(QStringLiteral("DISPLAY"), display);
    ASSERT_TRUE(run.start());
    const QString window = waitForWindowOn(display, kMain);
    ASSERT_FALSE(window.isEmpty()) << run.output().toStdString();
    ASSERT_TRUE(waitForState(display, window, QStringLiteral("Normal")));

    onDisplay(display, QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    ASSERT_TRUE(waitForState(display, window, QStringLiteral("Iconic")));
    // With a tray the hide follows the minimise at once; here it must not.
    QThread::msleep(1000);
    EXPECT_EQ(windowState(display, window), QStringLiteral("Iconic"));
    onDisplay(display, QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
    EXPECT_TRUE(waitForState(display, window, QStringLiteral("Normal")));

    // F9 minimises too, and brings the window back.
    onDisplay(display, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F9")});
    EXPECT_TRUE(waitForState(display, window, QStringLiteral("Iconic")));
    onDisplay(display, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F9")});
    EXPECT_TRUE(waitForState(display, window, QStringLiteral("Normal")));
    EXPECT_EQ(run.terminate(), 0) << run.output().toStdString();
}

} // namespace
