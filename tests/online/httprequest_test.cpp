// The HTTP client against a real server on 127.0.0.1: URL parts, the header
// lines every request carries, methods, answers, cookies, logins, proxies,
// time-outs and the caller's events during the wait.
#include "core/errortext.h"
#include "online/httprequest.h"
#include "online/urlparts.h"
#include "support/testwaits.h"
#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct UrlCase {
    const char* url;
    const char* host;
    int port;
    const char* object;
    bool secure;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.url;
}

class UrlSplitting : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplitting, GivesHostPortAndObject)
{
    const UrlParts parts = splitUrl(QString::fromUtf8(GetParam().url));
    EXPECT_EQ(parts.host, QString::fromUtf8(GetParam().host));
    EXPECT_EQ(parts.port, GetParam().port);
    EXPECT_EQ(parts.object, QString::fromUtf8(GetParam().object));
    EXPECT_EQ(parts.secure, GetParam().secure);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlSplitting,
    ::testing::Values(
        UrlCase{"HTTP://Example.COM:8080/a/b.txt", "example.com", 8080, "/a/b.txt", false},
        UrlCase{"http://example.com", "example.com", 80, "/", false},
        UrlCase{"Example.com/x/y.asp?A=1&b=/c", "example.com", 80, "/x/y.asp?A=1&b=/c", false},
        UrlCase{"www.example.com:81", "www.example.com", 81, "/", false},
        UrlCase{"https://Secure.Example/p", "secure.example", 443, "/p", true},
        UrlCase{"http://h:99999/", "h", 0, "/", false},
        UrlCase{"http://h:port/", "h", 0, "/", false}, UrlCase{"", "", 80, "/", false}));

TEST(RequestHeaders, CompletedOnlyWhereTheCallerGaveNone)
{
    const QString url = QStringLiteral("http://h/x");
    const QString plain = completeRequestHeaders({}, url, false, 0);
    EXPECT_TRUE(plain.startsWith("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                 "application/x-shockwave-flash, application/vnd.ms-excel, "
                                 "application/vnd.ms-powerpoint, application/msword, */*\r\n"));
    EXPECT_TRUE(plain.contains("\r\nReferer: http://h/x\r\n"));
    EXPECT_TRUE(plain.endsWith("\r\nAccept-Language: zh-cn\r\n"));
    EXPECT_FALSE(plain.contains("Content-"));

    const QString own = completeRequestHeaders("accept: text/plain\r\nREFERER: me\r\n"
                                               "accept-language: en\r\n",
                                               url, false, 0);
    EXPECT_EQ(own, "accept: text/plain\r\nREFERER: me\r\naccept-language: en\r\n");

    const QString post = completeRequestHeaders({}, url, true, 12);
    EXPECT_TRUE(
        post.endsWith("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n"));
    const QString typed = completeRequestHeaders("content-type: text/plain", url, true, 3);
    EXPECT_TRUE(typed.startsWith("content-type: text/plain\r\n")); // the missing line end added
    EXPECT_EQ(typed.count("content-type", Qt::CaseInsensitive), 1);
    EXPECT_TRUE(typed.endsWith("Content-Length: 3\r\n"));
}

class HttpClient : public ::testing::Test {
protected:
    TestHttpServer server;
};

TEST_F(HttpClient, GetCarriesAgentRefererLanguageAndOneAccept)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer::ok("hello"); });
    const QString url = server.url("/a/b.txt?x=1");
    EXPECT_EQ(HttpRequest(url), "hello");
    ASSERT_EQ(server.requestCount(), 1);
    const SeenRequest r = server.requests().first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/a/b.txt?x=1");
    EXPECT_EQ(r.header("User-Agent"), kHttpAgent);
    EXPECT_EQ(r.header("Referer"), url.toUtf8());
    EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.headerCount("Accept"), 1);
    EXPECT_TRUE(r.header("Accept").startsWith("image/gif"));
}

TEST_F(HttpClient, UrlPartsReachTheServer)
{
    const QString port = QString::number(server.port());
    EXPECT_EQ(HttpRequest("HTTP://127.0.0.1:" + port + "/a/b.txt"), "ok");
    EXPECT_EQ(HttpRequest("127.0.0.1:" + port), "ok");
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].target, "/a/b.txt");
    EXPECT_EQ(server.requests()[1].target, "/");
}

TEST_F(HttpClient, CallersLowerCaseAcceptIsNotDoubled)
{
    HttpOptions options;
    options.headers = "accept: text/plain\r\n";
    HttpRequest(server.url(), options);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].headerCount("Accept"), 1);
    EXPECT_EQ(server.requests()[0].header("Accept"), "text/plain");
}

struct MethodCase {
    const char* method;
    const char* body;
    const char* sent; // the method the server sees; empty: nothing sent
};

void PrintTo(const MethodCase& c, std::ostream* os)
{
    *os << c.method;
}

class HttpMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(HttpMethods, SentOrRefused)
{
    TestHttpServer server;
    HttpOptions options;
    options.method = GetParam().method;
    options.body = GetParam().body;
    const QByteArray answer = HttpRequest(server.url("/m"), options);
    const QByteArray sent = GetParam().sent;
    if (sent.isEmpty()) {
        EXPECT_TRUE(answer.isEmpty());
        // The next request is the first one the server sees.
        EXPECT_EQ(HttpRequest(server.url("/after")), "ok");
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests()[0].target, "/after");
        return;
    }
    EXPECT_EQ(answer, "ok");
    ASSERT_EQ(server.requestCount(), 1);
    const SeenRequest r = server.requests()[0];
    EXPECT_EQ(r.method, sent);
    EXPECT_EQ(r.body, GetParam().body);
    if (options.body.isEmpty()) {
        EXPECT_EQ(r.headerCount("Content-Type"), 0);
        EXPECT_EQ(r.headerCount("Content-Length"), 0);
    } else {
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.header("Content-Length"), QByteArray::number(options.body.size()));
        EXPECT_EQ(r.headerCount("Content-Type"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, HttpMethods,
                         ::testing::Values(MethodCase{"", "", "GET"}, MethodCase{"get", "", "GET"},
                                           MethodCase{"POST", "Con=a%20b", "POST"},
                                           MethodCase{"post", "", "POST"},
                                           MethodCase{"PUT", "x", ""},
                                           MethodCase{"DELETE", "", ""}));

TEST_F(HttpClient, ErrorPagesAreAnswersWithTheirHeaders)
{
    server.setHandler([](const SeenRequest&) {
        return ServerAnswer{404, "Not Found", {"X-Test: 1"}, "nope"};
    });
    QByteArray headers;
    EXPECT_EQ(HttpRequest(server.url("/missing"), {}, &headers), "nope");
    EXPECT_TRUE(headers.startsWith("HTTP/1.1 404 Not Found\r\n")) << headers.constData();
    EXPECT_TRUE(headers.contains("\r\nX-Test: 1\r\n"));
    EXPECT_TRUE(headers.endsWith("\r\n\r\n"));
}

TEST_F(HttpClient, CookiesComeBackToTheSameHostOnly)
{
    server.setHandler([](const SeenRequest& r) {
        if (r.target == "/login")
            return ServerAnswer{200, "OK", {"Set-Cookie: orvalo_sid=abc123; Path=/"}, "in"};
        return ServerAnswer::ok("page");
    });
    EXPECT_EQ(HttpRequest(server.url("/login")), "in");
    EXPECT_EQ(HttpRequest(server.url("/next")), "page");
    const QString otherHost = "http://localhost:" + QString::number(server.port()) + "/other";
    EXPECT_EQ(HttpRequest(otherHost), "page");
    ASSERT_EQ(server.requestCount(), 3);
    EXPECT_FALSE(server.requests()[0].header("Cookie").contains("orvalo_sid"));
    EXPECT_TRUE(server.requests()[1].header("Cookie").contains("orvalo_sid=abc123"));
    EXPECT_FALSE(server.requests()[2].header("Cookie").contains("orvalo_sid"));
}

TEST_F(HttpClient, LoginIsGivenWhenTheServerAsks)
{
    server.setHandler([](const SeenRequest& r) {
        if (r.header("Authorization") == "Basic " + QByteArray("user:pw").toBase64())
            return ServerAnswer::ok("welcome");
        return ServerAnswer{401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"o\""}, "denied"};
    });
    HttpOptions options;
    options.userName = "user";
    options.password = "pw";
    EXPECT_EQ(HttpRequest(server.url("/private"), options), "welcome");
    EXPECT_EQ(HttpRequest(server.url("/private")), "denied"); // no login: the server's page
}

TEST_F(HttpClient, ProxyGetsTheFullAddress)
{
    HttpOptions options;
    options.proxy = " 127.0.0.1:" + QString::number(server.port());
    EXPECT_EQ(HttpRequest("http://orvalo-test.invalid/x.txt", options), "ok");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].target, "http://orvalo-test.invalid/x.txt");
}

TEST_F(HttpClient, RefusedConnectionAndSwitchedOffGiveEmptyBytes)
{
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    EXPECT_TRUE(HttpRequest("http://127.0.0.1:" + QString::number(closedPort) + "/").isEmpty());

    qputenv("ORVALO_OFFLINE", "1");
    EXPECT_TRUE(HttpRequest(server.url("/off")).isEmpty());
    qunsetenv("ORVALO_OFFLINE");
    EXPECT_EQ(HttpRequest(server.url("/on")), "ok");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].target, "/on");
}

// A server that answers too late, never, or a byte a second: the caller gets
// empty bytes at the time-out, counted from the start, while its window's
// timers keep running.
struct SlowCase {
    const char* name;
    ServerAnswer answer;
};

void PrintTo(const SlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class SlowServers : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowServers, EndAtTheTimeOutWithTheWindowAlive)
{
    TestHttpServer server;
    const ServerAnswer answer = GetParam().answer;
    server.setHandler([answer](const SeenRequest&) { return answer; });
    QWidget window;
    QTimer clock(&window);
    int ticks = 0;
    QObject::connect(&clock, &QTimer::timeout, &window, [&ticks] { ++ticks; });
    clock.start(50);

    HttpOptions options;
    options.timeoutSeconds = 2;
    QElapsedTimer elapsed;
    elapsed.start();
    const QByteArray body = HttpRequest(server.url("/slow"), options);
    const qint64 took = elapsed.elapsed();
    EXPECT_TRUE(body.isEmpty());
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 3000);
    EXPECT_GE(ticks, 10); // the window's timer went on during the wait
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SlowServers,
    ::testing::Values(SlowCase{"late", ServerAnswer{200, "OK", {}, "late", 3500}},
                      SlowCase{"silent", ServerAnswer{200, "OK", {}, "", 0, true}},
                      SlowCase{"dribbling",
                               ServerAnswer{200, "OK", {}, "0123456789", 0, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Hostile and broken servers: every request ends, as a failure, with only a
// bounded part of what the server sends taken in. An answer past the size
// limit ends at once (long before the deadline); one that never completes
// ends at the deadline; a TLS server that cannot be trusted fails at once.
enum class Ending { Answered, TooLarge, TimedOut, Failed };

struct HostileCase {
    const char* name;
    ServerAnswer answer;
    TestHttpServer::Transport transport;
    bool httpsToPlainServer; // ask a plain HTTP server with https://
    int timeoutSeconds;
    Ending ending;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileServers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServers, EndInTimeWithBoundedMemory)
{
    const HostileCase& c = GetParam();
    TestHttpServer server(c.transport);
    const ServerAnswer answer = c.answer;
    server.setHandler([answer](const SeenRequest&) { return answer; });
    QString url = server.url("/page");
    if (c.httpsToPlainServer)
        url.replace("http://", "https://");

    HttpOptions options;
    options.timeoutSeconds = c.timeoutSeconds;
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpReply reply = performHttpRequest(url, options);
    const qint64 took = elapsed.elapsed();

    EXPECT_EQ(reply.answered, c.ending == Ending::Answered) << reply.error.toStdString();
    EXPECT_EQ(reply.tooLarge, c.ending == Ending::TooLarge);
    EXPECT_LE(reply.body.size(), kTextPageLimit);
    EXPECT_LT(took, (c.timeoutSeconds + 10) * 1000); // ended, whatever the server does
    const QString timedOut = networkErrorText(QNetworkReply::TimeoutError, QString());
    switch (c.ending) {
    case Ending::Answered:
        EXPECT_EQ(reply.body, answer.body);
        break;
    case Ending::TooLarge:
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_TRUE(reply.error.contains("过大")) << reply.error.toStdString();
        break;
    case Ending::TimedOut:
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.error, timedOut);
        break;
    case Ending::Failed:
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_FALSE(reply.error.isEmpty());
        EXPECT_NE(reply.error, timedOut); // refused at once, not waited out
        break;
    }
    // What the server pushed stays within the socket buffers and one read
    // chunk of the limit; a client that read on would take gigabytes here.
    EXPECT_LT(server.bytesSent(), 32 * 1024 * 1024);
}

ServerAnswer sized(qsizetype bytes)
{
    return ServerAnswer::ok(QByteArray(bytes, 'a'));
}

ServerAnswer claiming(qint64 length)
{
    ServerAnswer a = ServerAnswer::ok("tiny");
    a.claimedLength = length;
    return a;
}

ServerAnswer endless()
{
    ServerAnswer a;
    a.endless = true;
    return a;
}

ServerAnswer dribbling(qsizetype bytes)
{
    ServerAnswer a = sized(bytes);
    a.dribble = true;
    return a;
}

ServerAnswer silent()
{
    ServerAnswer a;
    a.silent = true;
    return a;
}

using T = TestHttpServer::Transport;

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServers,
    ::testing::Values(
        HostileCase{"atTheLimit", sized(kTextPageLimit), T::Plain, false, 60, Ending::Answered},
        HostileCase{"oneByteOver", sized(kTextPageLimit + 1), T::Plain, false, 60,
                    Ending::TooLarge},
        HostileCase{"oversized", sized(8 * 1024 * 1024), T::Plain, false, 60, Ending::TooLarge},
        HostileCase{"claimsTwoGigabytes", claiming(2LL << 30), T::Plain, false, 60,
                    Ending::TooLarge},
        HostileCase{"neverEnds", endless(), T::Plain, false, 60, Ending::TooLarge},
        HostileCase{"byteASecond", dribbling(1000), T::Plain, false, 2, Ending::TimedOut},
        HostileCase{"acceptsNeverAnswers", silent(), T::Plain, false, 2, Ending::TimedOut},
        HostileCase{"untrustedCertificate", ServerAnswer::ok("secret"), T::SelfSignedTls, false, 60,
                    Ending::Failed},
        HostileCase{"httpsToPlainServer", ServerAnswer::ok("plain"), T::Plain, true, 2,
                    Ending::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClient, LargerAnswersNeedAStatedLimit)
{
    server.setHandler([](const SeenRequest&) { return sized(200 * 1024); });
    EXPECT_TRUE(HttpRequest(server.url("/big")).isEmpty());
    HttpOptions options;
    options.maxBodyBytes = 256 * 1024;
    EXPECT_EQ(HttpRequest(server.url("/big"), options).size(), 200 * 1024);
}

TEST_F(HttpClient, AnswersComeUncompressed)
{
    HttpRequest(server.url("/z"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), "identity");
}

TEST_F(HttpClient, LateAnswerAfterTheTimeOutReachesNobody)
{
    server.setHandler([](const SeenRequest& r) {
        if (r.target == "/late")
            return ServerAnswer{200, "OK", {}, "late", 1500};
        return ServerAnswer::ok("fresh");
    });
    HttpOptions options;
    options.timeoutSeconds = 1;
    EXPECT_TRUE(HttpRequest(server.url("/late"), options).isEmpty());
    // The server's late answer goes out while the next request waits; the
    // next request gets its own answer, not the late one.
    server.setHandler([](const SeenRequest&) { return ServerAnswer{200, "OK", {}, "fresh", 800}; });
    EXPECT_EQ(HttpRequest(server.url("/next")), "fresh");
}

TEST_F(HttpClient, SecondRequestFromInsideTheFirstOnesWait)
{
    server.setHandler([](const SeenRequest& r) {
        return r.target == "/outer" ? ServerAnswer{200, "OK", {}, "outer", 600}
                                    : ServerAnswer::ok("inner");
    });
    QByteArray inner;
    QTimer::singleShot(100, [&] { inner = HttpRequest(server.url("/inner")); });
    EXPECT_EQ(HttpRequest(server.url("/outer")), "outer");
    EXPECT_EQ(inner, "inner");
}

TEST_F(HttpClient, StopFromAnotherThreadEndsTheWait)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer{200, "OK", {}, "", 0, true}; });
    std::stop_source stop;
    HttpOptions options;
    options.timeoutSeconds = 60;
    options.stop = stop.get_token();
    std::thread stopper([&] {
        server.waitForRequests(1, 10000);
        stop.request_stop();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(HttpRequest(server.url("/held"), options).isEmpty());
    EXPECT_LT(elapsed.elapsed(), 10000);
    stopper.join();
    // Already stopped: nothing more is sent.
    EXPECT_TRUE(HttpRequest(server.url("/again"), options).isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpClient, WorksOnAThreadOfItsOwn)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer::ok("from a worker"); });
    QByteArray body;
    std::unique_ptr<QThread> worker(QThread::create([&] { body = HttpRequest(server.url("/w")); }));
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return worker->isFinished(); }, 10000));
    EXPECT_EQ(body, "from a worker");
}

} // namespace
