#include "programrun.h"

#include <QFile>

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace orvalo::e2e {

QString programPath()
{
    return QStringLiteral(ORVALO_BINARY_DIR "/orvalo");
}

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           QProcess::execute(
               "sh", {"-c", "command -v xdotool >/dev/null && xdpyinfo >/dev/null 2>&1"}) == 0;
}

QStringList visibleWindows(const QString& titlePattern)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", titlePattern});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QString waitForWindow(const QString& titlePattern, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const QStringList ids = visibleWindows(titlePattern);
        if (!ids.isEmpty())
            return ids.first();
        QThread::msleep(100);
    }
    return {};
}

bool waitForNoWindow(const QString& titlePattern, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (visibleWindows(titlePattern).isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

void sendKey(const QString& key, const QString& window)
{
    // Keys typed through XTest go to the focused window, as a user's would;
    // the window manager gives the focus first.
    if (!window.isEmpty())
        QProcess::execute("xdotool", {"windowactivate", "--sync", window});
    QProcess::execute("xdotool", QStringList{"key"} + key.split(' ', Qt::SkipEmptyParts));
}

bool answerWindow(const QString& titlePattern, const QString& keys, int ms)
{
    const QString window = waitForWindow(titlePattern, ms);
    if (window.isEmpty())
        return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QThread::msleep(150); // let it take the focus before typing
        sendKey(keys, window);
        if (waitForNoWindow(titlePattern, 1000))
            return true;
    }
    return false;
}

QRect trayIconRect()
{
    QProcess tree;
    tree.start("xwininfo", {"-root", "-tree"});
    tree.waitForFinished(5000);
    static const QRegularExpression line(
        R"(^\s*(0x[0-9a-f]+) "Orvalo": \("orvalo" "Orvalo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    for (const QString& text : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const QRect rect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                         m.captured(3).toInt());
        if (rect.width() < 8 || rect.width() > 64 || rect.height() > 64)
            continue; // not an icon-sized window
        QProcess info;
        info.start("xwininfo", {"-id", m.captured(1)});
        info.waitForFinished(5000);
        if (info.readAllStandardOutput().contains("IsViewable"))
            return rect;
    }
    return {};
}

bool waitForTrayIcon(bool shown, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (trayIconRect().isValid() == shown)
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool chooseInMenu(const QString& menuPattern, const QString& keys, int attempts)
{
    for (int i = 0; i < attempts; ++i) {
        if (visibleWindows(menuPattern).isEmpty())
            return true;
        sendKey(keys);
        if (waitForNoWindow(menuPattern, 250))
            return true;
    }
    return false;
}

void clickAt(const QPoint& where, int button)
{
    QProcess::execute("xdotool", {"mousemove", QString::number(where.x()),
                                  QString::number(where.y()), "click", QString::number(button)});
}

ProgramRun::ProgramRun(QString home, QStringList extraArguments)
    : m_home(std::move(home)), m_arguments(std::move(extraArguments)), m_program(programPath())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The desktop folder and icons of this run stay inside its home.
    env.insert("HOME", m_home + "/user");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("ORVALO_TEST_PLATFORM");
    // Runs stay off the network unless a test asks for the online services.
    if (!env.contains("ORVALO_OFFLINE"))
        env.insert("ORVALO_OFFLINE", "1");
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ProgramRun::setEnvironment(const QString& name, const QString& value)
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

void ProgramRun::unsetEnvironment(const QString& name)
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.remove(name);
    m_process.setProcessEnvironment(env);
}

bool ProgramRun::start(const QString& asUser)
{
    QStringList args;
    if (m_passHome)
        args << "--home" << m_home;
    args += m_arguments;
    if (asUser.isEmpty()) {
        m_process.start(m_program, args);
    } else {
        m_process.start("setpriv", QStringList{"--reuid=" + asUser, "--regid=" + asUser,
                                               "--clear-groups", m_program} +
                                       args);
    }
    return m_process.waitForStarted(5000);
}

bool ProgramRun::waitForMainWindow(int ms)
{
    // On a machine short of disk space the start-up asks whether to delete
    // the earliest recordings before the window shows; the tests answer No.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!visibleWindows(QStringLiteral("^Orvalo V7\\.5$")).isEmpty())
            return true;
        if (m_process.state() == QProcess::Running &&
            !visibleWindows(QStringLiteral("^温馨提示：$")).isEmpty() &&
            visibleWindows(QStringLiteral("^Orvalo V7\\.5$")).isEmpty())
            answerWindow(QStringLiteral("^温馨提示：$"), QStringLiteral("n"), 1000);
        QThread::msleep(100);
    }
    return false;
}

int ProgramRun::terminate(int ms)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    m_process.terminate();
    return waitForExit(ms);
}

int ProgramRun::waitForExit(int ms)
{
    if (!m_process.waitForFinished(ms) && m_process.state() != QProcess::NotRunning)
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

qint64 ProgramRun::residentKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (pid() <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString ProgramRun::output() const
{
    return QString::fromLocal8Bit(const_cast<QProcess&>(m_process).readAll());
}

} // namespace orvalo::e2e
