// Entry of the skin tests that want a real X server: they run on the xcb
// platform when DISPLAY names a server that answers (./orvalo.sh test starts
// Xvfb with a window manager), on the offscreen platform otherwise and while
// the tests are only being listed. Checks that need the real server skip
// there.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

bool displayAnswers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    qputenv("QT_QPA_PLATFORM", !listing && displayAnswers() ? "xcb" : "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
