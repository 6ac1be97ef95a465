// The whole program started, refused, and ended, under a real X server.
#include "core/inifile.h"
#include "programrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace orvalo;
using namespace orvalo::e2e;

namespace {

const QString kMessageBox = QStringLiteral("^温馨提示：$");

bool waitUntilWindows(const QString& pattern, int count, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (visibleWindows(pattern).size() >= count)
            return true;
        QThread::msleep(100);
    }
    return false;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProgramTest : public ProgramRunTest<> {
protected:
    QString home() const { return m_dir.path(); }
    QString config() const { return m_dir.filePath("Config.ini"); }
};

TEST_F(ProgramTest, FirstAndSecondStart)
{
    {
        ProgramRun run(home());
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
        EXPECT_TRUE(visibleWindows(kMessageBox).isEmpty());
        EXPECT_EQ(run.terminate(), 0);
    }
    EXPECT_TRUE(QDir(m_dir.filePath("Photo")).exists());
    EXPECT_TRUE(QDir(m_dir.filePath("Video")).exists());
    EXPECT_EQ(iniRead(config(), QStringLiteral("运行次数"), "Num"), QStringLiteral("1"));
    QByteArray first = fileBytes(config());

    ProgramRun again(home());
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.waitForMainWindow());
    EXPECT_EQ(again.terminate(), 0);
    EXPECT_EQ(iniRead(config(), QStringLiteral("运行次数"), "Num"), QStringLiteral("2"));
    first.replace("Num=1", "Num=2");
    EXPECT_EQ(fileBytes(config()), first);
}

// One copy per run directory: a copy with its own home runs beside another
// (as a test run does beside the user's own copy).
TEST_F(ProgramTest, CopiesWithTheirOwnRunDirectoriesRunSideBySide)
{
    QTemporaryDir otherHome;
    ProgramRun first(home());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForMainWindow());
    ProgramRun second(otherHome.path());
    ASSERT_TRUE(second.start());
    // Both main windows, no refusal.
    EXPECT_TRUE(waitUntilWindows("^Orvalo V7\\.5$", 2));
    EXPECT_TRUE(visibleWindows(kMessageBox).isEmpty());
    EXPECT_EQ(second.waitForExit(500), -1); // still running
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

// A second start asks the running copy to bring its window forward, and
// ends without a window of its own: the first copy's main window comes back
// from the tray, without any key being pressed for it.
// Another X client that holds F9 (grabbed on the root window, any
// modifiers) for as long as it lives.
class KeyHolder {
public:
    KeyHolder()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_F9);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        if (codes && codes[0] != XCB_NO_SYMBOL) {
            xcb_generic_error_t* error = xcb_request_check(
                m_connection,
                xcb_grab_key_checked(m_connection, 1, root, XCB_MOD_MASK_ANY, codes[0],
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            m_holding = error == nullptr;
            free(error);
        }
        free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~KeyHolder() { xcb_disconnect(m_connection); }
    bool holding() const { return m_holding; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_holding = false;
};

// A second start asks the first copy over its socket, so it works whether
// or not the first copy could take F9.
TEST_F(ProgramTest, SecondCopyEndsAndBringsTheFirstForward)
{
    for (const bool f9Held : {false, true}) {
        SCOPED_TRACE(f9Held ? "F9 held by another client" : "F9 free");
        std::unique_ptr<KeyHolder> holder;
        if (f9Held) {
            holder = std::make_unique<KeyHolder>();
            ASSERT_TRUE(holder->holding());
        }
        ProgramRun first(home());
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(first.waitForMainWindow());
        const QByteArray before = fileBytes(config());
        // To the tray: by F9 where the program has it, else by minimising.
        if (f9Held)
            QProcess::execute("xdotool", {"windowminimize", waitForWindow("^Orvalo V7\\.5$")});
        else
            sendKey("F9");
        ASSERT_TRUE(waitForNoWindow("^Orvalo V7\\.5$"));

        ProgramRun second(home());
        ASSERT_TRUE(second.start());
        EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
        EXPECT_TRUE(first.waitForMainWindow(5000));
        EXPECT_TRUE(visibleWindows(kMessageBox).isEmpty());
        EXPECT_EQ(fileBytes(config()), before);
        EXPECT_EQ(first.terminate(), 0);
    }
}

TEST_F(ProgramTest, ReadOnlyRunDirectoryStartsQuietly)
{
    // As an ordinary user in a folder that user may not write to.
    const QString nobody = "65534";
    if (QProcess::execute("setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                      "test", "-x", programPath()}) != 0)
        GTEST_SKIP() << "the program is not reachable for an unprivileged user here";
    const QString dir = m_dir.filePath("readonly");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
    ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup |
                                               QFile::ExeGroup));
    ProgramRun run(dir);
    ASSERT_TRUE(run.start(nobody));
    ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
    EXPECT_TRUE(visibleWindows(kMessageBox).isEmpty());
    EXPECT_EQ(run.terminate(), 0);
    EXPECT_FALSE(QFile::exists(dir + "/Config.ini"));
}

} // namespace
