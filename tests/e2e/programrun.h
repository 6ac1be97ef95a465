// Runs build/orvalo under the test X server and looks at its windows with xdotool.
#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvalo::e2e {

// True when an X server and xdotool are there; tests skip otherwise.
bool haveDisplay();

// Window ids of visible windows whose title matches the regular expression.
QStringList visibleWindows(const QString& titlePattern);
// Waits up to `ms` for such a window; its id or empty.
QString waitForWindow(const QString& titlePattern, int ms = 10000);
// Waits up to `ms` until no such window is visible.
bool waitForNoWindow(const QString& titlePattern, int ms = 10000);
// Types keys (xdotool key names, separated by blanks) into a window, or to
// whatever has the focus.
void sendKey(const QString& key, const QString& window = QString());

// The program's tray icon in the tray host: its rectangle on screen, or an
// empty rectangle when it is not shown.
QRect trayIconRect();
bool waitForTrayIcon(bool shown, int ms = 5000);
// Moves the pointer there and clicks (1 left, 3 right).
void clickAt(const QPoint& where, int button);

// Types `keys` into the open pop-up menu whose title matches, again if the
// menu is still open a moment later (a menu takes the keyboard only once
// the window manager has mapped it, so the first keys may go nowhere).
// False when the menu never closed.
bool chooseInMenu(const QString& menuPattern, const QString& keys, int attempts = 20);

// Waits for a window and types `keys` into it until it goes away (a message
// box being answered). False when it never appeared or would not go.
bool answerWindow(const QString& titlePattern, const QString& keys, int ms = 10000);

class ProgramRun {
public:
    explicit ProgramRun(QString home, QStringList extraArguments = {});
    ~ProgramRun();

    // Runs this copy of the program instead of build/orvalo.
    void setProgram(const QString& path) { m_program = path; }
    // Leaves out "--home HOME", so that the program chooses its run
    // directory itself (HOME is still HOME/user).
    void omitHomeOption() { m_passHome = false; }
    void setEnvironment(const QString& name, const QString& value);
    void unsetEnvironment(const QString& name);

    // Starts the program, optionally as another user (through setpriv).
    bool start(const QString& asUser = QString());
    // Waits for the main window; false when it did not appear.
    bool waitForMainWindow(int ms = 15000);
    // Ends it the way a session does (SIGTERM); its exit code, -1 when it hung.
    int terminate(int ms = 10000);
    // Waits for it to end by itself; its exit code, -1 when it did not.
    int waitForExit(int ms = 10000);
    QString output() const;
    qint64 pid() const { return m_process.processId(); }
    // Resident memory of the running program in KiB (VmRSS), -1 when gone.
    qint64 residentKiB() const;

private:
    QString m_home;
    QStringList m_arguments;
    QString m_program;
    bool m_passHome = true;
    QProcess m_process;
};

QString programPath();

// A test of whole-program runs: skipped without the X server of
// ./orvalo.sh test, with a scratch folder of its own. `Base` is
// ::testing::Test or a ::testing::TestWithParam.
template <typename Base = ::testing::Test> class ProgramRunTest : public Base {
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
        ASSERT_TRUE(m_dir.isValid());
    }
    QTemporaryDir m_dir;
};

} // namespace orvalo::e2e
