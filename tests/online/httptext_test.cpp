// Server replies as text, field extraction and server discovery.
#include "core/appstate.h"
#include "core/gbk.h"
#include "online/httptext.h"
#include "online/serverdiscovery.h"
#include "testhttpserver.h"

#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct BetweenCase {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os)
{
    *os << c.text;
}

class TextBetweenCases : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenCases, FirstStartThenFirstEndAfterIt)
{
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(QString::fromUtf8(c.text), QString::fromUtf8(c.start),
                          QString::fromUtf8(c.end)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TextBetweenCases,
    ::testing::Values(BetweenCase{"x S_Url=[http://a.b/c/] y", "S_Url=[", "]", "http://a.b/c/"},
                      BetweenCase{"no marker here ]", "S_Url=[", "]", ""},
                      BetweenCase{"S_Url=[open", "S_Url=[", "]", ""},
                      BetweenCase{"]S_Url=[a]b]", "S_Url=[", "]", "a"},
                      BetweenCase{"s_url=[a]S_Url=[b]", "S_Url=[", "]", "b"},
                      BetweenCase{"版本=[7.6]更新信息=[新功能]", "更新信息=[", "]", "新功能"},
                      BetweenCase{"版本=[]", "版本=[", "]", ""}));

TEST(HttpGetText, ReadsGbkUpToTheFirstZeroByte)
{
    TestHttpServer server;
    server.setHandler([](const SeenRequest&) {
        return ServerAnswer::ok(toGbk(QStringLiteral("版本=[7.6]")) + QByteArray("\0tail", 5));
    });
    EXPECT_EQ(HttpGetText(server.url("/sj.txt")), QStringLiteral("版本=[7.6]"));
}

class Discovery : public ::testing::Test {
protected:
    OnlineRun runWithProbe(const QString& probe)
    {
        OnlineRun run;
        run.settings.addressPage = server.url("/address.htm");
        run.settings.addressPageGiven = true; // the user's own server: http allowed
        run.settings.probeAddress = probe;
        run.settings.probeGiven = true;
        return run;
    }
    void TearDown() override { appState().setServerBaseAddress({}); }
    TestHttpServer server;
};

TEST_F(Discovery, BaseAddressFromThePageGoesIntoAppState)
{
    server.setHandler([](const SeenRequest& r) {
        if (r.target == "/address.htm")
            return ServerAnswer::ok("<html>S_Url=[http://127.0.0.1:1/srv/]</html>");
        return ServerAnswer::ok("online");
    });
    EXPECT_EQ(DiscoverServer(runWithProbe(server.url("/probe"))), "http://127.0.0.1:1/srv/");
    EXPECT_EQ(appState().serverBaseAddress(), "http://127.0.0.1:1/srv/");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].target, "/probe");
    EXPECT_EQ(server.requests()[1].target, "/address.htm");
}

TEST_F(Discovery, PageWithoutTheMarkerStopsTheOnlineSteps)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer::ok("Url=[http://x/]"); });
    EXPECT_TRUE(DiscoverServer(runWithProbe(server.url("/probe"))).isEmpty());
    EXPECT_TRUE(appState().serverBaseAddress().isEmpty());
}

TEST_F(Discovery, NoConnectionNoAddressPage)
{
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    EXPECT_TRUE(
        DiscoverServer(runWithProbe("http://127.0.0.1:" + QString::number(closedPort) + "/"))
            .isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    OnlineRun systemSaysOffline = runWithProbe(server.url("/probe"));
    systemSaysOffline.system = SystemReachability::Offline;
    EXPECT_TRUE(DiscoverServer(systemSaysOffline).isEmpty());
    OnlineRun switchedOff = runWithProbe(server.url("/probe"));
    switchedOff.settings.enabled = false;
    EXPECT_TRUE(DiscoverServer(switchedOff).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(Discovery, SystemSaysOnlineSkipsTheProbe)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer::ok("S_Url=[http://h/]"); });
    OnlineRun run = runWithProbe(server.url("/probe"));
    run.system = SystemReachability::Online;
    EXPECT_EQ(DiscoverServer(run), "http://h/");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].target, "/address.htm");
}

// Only an https server address is taken from the built-in address page; the
// address page the user gave may publish a plain http one.
struct SchemeCase {
    const char* published;
    bool userPage;
    bool taken;
};

void PrintTo(const SchemeCase& c, std::ostream* os)
{
    *os << c.published << (c.userPage ? " (user's page)" : " (built-in page)");
}

class DiscoveryScheme : public Discovery, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(DiscoveryScheme, PlainHttpOnlyFromTheUsersOwnPage)
{
    const QByteArray page = "S_Url=[" + QByteArray(GetParam().published) + "]";
    server.setHandler([page](const SeenRequest&) { return ServerAnswer::ok(page); });
    OnlineRun run = runWithProbe(server.url("/probe"));
    run.system = SystemReachability::Online;
    run.settings.addressPageGiven = GetParam().userPage;
    const QString expected = GetParam().taken ? QString::fromUtf8(GetParam().published) : QString();
    EXPECT_EQ(DiscoverServer(run), expected);
    EXPECT_EQ(appState().serverBaseAddress(), expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DiscoveryScheme,
                         ::testing::Values(SchemeCase{"https://h.example/srv/", false, true},
                                           SchemeCase{"http://h.example/srv/", false, false},
                                           SchemeCase{"HTTP://h.example/srv/", false, false},
                                           SchemeCase{"ftp://h.example/srv/", false, false},
                                           SchemeCase{"http://h.example/srv/", true, true},
                                           SchemeCase{"file:///tmp/", true, false}));

} // namespace
