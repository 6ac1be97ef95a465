// The operating-system boundary, against the real system.
#include "platform/desktopentry.h"
#include "platform/diskspace.h"
#include "platform/keysynth.h"
#include "platform/machineid.h"
#include "platform/processlist.h"
#include "platform/virtualkeys.h"
#include "platform/xcbhandles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

TEST(FreeSpace, IsThousandBelowTheTrueFigureRounded)
{
    const struct {
        std::uint64_t bytes;
        int expected;
    } cases[] = {{0, -1000},
                 {1600ull * 1048576, 600},
                 {1599ull * 1048576, 599},
                 {1048576ull * 1000 + 524288, 1}, // half a megabyte rounds up
                 {1048576ull * 1000 + 524287, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FreeSpaceMegabytesFromBytes(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(freeBytes("/no/such/folder"), 0u);
    EXPECT_GT(freeBytes("/tmp"), 0u);
}

TEST(MachineId, DigitsStableAndShort)
{
    const QString id = MachineId();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_LE(id.size(), 16);
    for (QChar c : id)
        EXPECT_TRUE(c.isDigit());
    EXPECT_EQ(id, MachineId());
    EXPECT_EQ(MachineTag(id), MachineTag(id));
    EXPECT_NE(MachineTag(id), MachineTag(id + "1"));
    EXPECT_EQ(MachineTag(id).size(), 8);
}

TEST(MachineId, LaterDrivesStandInForMissingSerials)
{
    EXPECT_EQ(MachineIdFrom({"11", "22", "33"}), QStringLiteral("1122"));
    EXPECT_EQ(MachineIdFrom({"", "22", "33"}), QStringLiteral("2233"));
    EXPECT_EQ(MachineIdFrom({"11", "", "33"}), QStringLiteral("1133"));
    EXPECT_EQ(MachineIdFrom({"4294967295", "4294967295"}).size(), 16);
}

TEST(ProcessList, CountsProcessesByExecutableName)
{
    const QString self = ownExecutableName();
    EXPECT_EQ(self, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_GE(countProcessesNamed(self), 1); // other cases of this suite may run beside it

    // A copy of `sleep` under another folder counts as the same program.
    QTemporaryDir dir;
    const QString copy = dir.filePath("orvalo-sleeper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    QTemporaryDir other;
    const QString copy2 = other.filePath("orvalo-sleeper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", copy2));
    QFile::setPermissions(copy2, QFile::ReadOwner | QFile::ExeOwner);
    QProcess a, b;
    a.start(copy, {"30"});
    b.start(copy2, {"30"});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    EXPECT_EQ(countProcessesNamed("orvalo-sleeper"), 2);
    EXPECT_EQ(countProcessesNamed("orvalo-sleepe"), 0);
    a.kill();
    b.kill();
    a.waitForFinished();
    b.waitForFinished();
}

TEST(DesktopEntry, QuotesArgumentsForTheExecKey)
{
    EXPECT_EQ(quoteExecArgument("/opt/my app/orvalo"), QStringLiteral("\"/opt/my app/orvalo\""));
    EXPECT_EQ(quoteExecArgument("a\"b$c`d"), QStringLiteral("\"a\\\\\"b\\\\$c\\\\`d\""));
    EXPECT_EQ(quoteExecArgument("100%"), QStringLiteral("\"100%%\""));
}

TEST(DesktopEntry, WritesAnExecutableLauncher)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Orvalo.desktop");
    const QString text = desktopEntryText("Orvalo", "/opt/o/orvalo", {"--home", "/d"}, "/d", "");
    ASSERT_TRUE(writeDesktopEntry(path, text));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(body.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(body.contains("\nExec=\"/opt/o/orvalo\" \"--home\" \"/d\"\n"));
    EXPECT_TRUE(body.contains("\nPath=/d\n"));
    if (QProcess::execute("sh", {"-c", "command -v desktop-file-validate >/dev/null"}) == 0) {
        EXPECT_EQ(QProcess::execute("desktop-file-validate", {path}), 0);
    }
}

TEST(VirtualKeys, MapToKeysyms)
{
    EXPECT_EQ(keysymForVirtualKey(kVirtualKeyF9), std::uint32_t(XK_F9));
    EXPECT_EQ(keysymForVirtualKey('A'), std::uint32_t(XK_a));
    EXPECT_EQ(keysymForVirtualKey(0x0D), std::uint32_t(XK_Return));
    EXPECT_EQ(keysymForVirtualKey(0xFF), 0u);
}

// PressKey reaches the X server: a client that grabs F9 on the root window
// sees the synthesised press.
TEST(PressKey, SynthesisedPressReachesAGrab)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server";
    XcbConnection c(xcb_connect(nullptr, nullptr));
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    const xcb_keycode_t f9 = keycodeForKeysym(c.get(), XK_F9);
    ASSERT_NE(f9, 0);
    XcbError grabError(xcb_request_check(
        c.get(), xcb_grab_key_checked(c.get(), 1, root, XCB_MOD_MASK_ANY, f9, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC)));
    if (grabError)
        GTEST_SKIP() << "another client holds F9";

    ASSERT_TRUE(PressKey(kVirtualKeyF9, true));
    ASSERT_TRUE(PressKey(kVirtualKeyF9, false));
    bool pressed = false, released = false;
    for (int tries = 0; tries < 200 && !(pressed && released); ++tries) {
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> e(xcb_poll_for_event(c.get()));
        if (!e) {
            QThread::msleep(10);
            continue;
        }
        const auto type = e->response_type & 0x7F;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(e.get());
        if (key->detail == f9) {
            pressed |= type == XCB_KEY_PRESS;
            released |= type == XCB_KEY_RELEASE;
        }
    }
    xcb_ungrab_key(c.get(), f9, root, XCB_MOD_MASK_ANY);
    xcb_flush(c.get());
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(released);
}

} // namespace
