// The request reader's limits and the pieces of a request the pages use.
#include "remote/httpmessage.h"

#include <gtest/gtest.h>

namespace orvalo {
namespace {

struct RequestCase {
    const char* name;
    QByteArray text;
    HttpRequestParser::State state;
    int status; // for Failed
};

QByteArray manyHeaders(int count)
{
    QByteArray text = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < count; ++i)
        text += "X-H" + QByteArray::number(i) + ": v\r\n";
    return text + "\r\n";
}

class RequestLimits : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestLimits, EndWithTheirStatus)
{
    const RequestCase& c = GetParam();
    HttpRequestParser parser;
    // Byte by byte as well as at once: the outcome is the same.
    HttpRequestParser slow;
    for (const char byte : c.text)
        slow.feed(QByteArray(1, byte));
    EXPECT_EQ(parser.feed(c.text), c.state);
    EXPECT_EQ(slow.state(), c.state);
    if (c.state == HttpRequestParser::State::Failed) {
        EXPECT_EQ(parser.failureStatus(), c.status);
        EXPECT_EQ(slow.failureStatus(), c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestLimits,
    ::testing::Values(
        RequestCase{"Plain", "GET /stream?line=1 HTTP/1.1\r\nHost: a\r\n\r\n",
                    HttpRequestParser::State::Complete, 0},
        RequestCase{"Unfinished", "GET / HTTP/1.1\r\nHost: a\r\n",
                    HttpRequestParser::State::Incomplete, 0},
        RequestCase{"FormWithBody", "POST /login HTTP/1.1\r\nContent-Length: 5\r\n\r\nab=cd",
                    HttpRequestParser::State::Complete, 0},
        RequestCase{"BodyNotYetIn", "POST /login HTTP/1.1\r\nContent-Length: 9\r\n\r\nab",
                    HttpRequestParser::State::Incomplete, 0},
        RequestCase{"HeadersTooLong",
                    "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n\r\n",
                    HttpRequestParser::State::Failed, 431},
        RequestCase{"HeadersNeverEnd", "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a'),
                    HttpRequestParser::State::Failed, 431},
        RequestCase{"TooManyHeaders", manyHeaders(41), HttpRequestParser::State::Failed, 431},
        RequestCase{"BodyTooLarge", "POST /login HTTP/1.1\r\nContent-Length: 100000\r\n\r\n",
                    HttpRequestParser::State::Failed, 413},
        RequestCase{"ChunkedBody",
                    "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                    HttpRequestParser::State::Failed, 501},
        RequestCase{"TwoLengths",
                    "POST /login HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"SignedLength", "POST /login HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"BodyOnGet", "GET / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"OtherMethod", "DELETE / HTTP/1.1\r\n\r\n", HttpRequestParser::State::Failed,
                    501},
        RequestCase{"OtherVersion", "GET / HTTP/2.0\r\n\r\n", HttpRequestParser::State::Failed,
                    505},
        RequestCase{"AbsoluteTarget", "GET http://a/ HTTP/1.1\r\n\r\n",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"TargetTooLong", "GET /" + QByteArray(3000, 'a') + " HTTP/1.1\r\n\r\n",
                    HttpRequestParser::State::Failed, 414},
        RequestCase{"BareLineFeed", "GET / HTTP/1.1\nHost: a\r\n\r\n",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"FoldedHeader", "GET / HTTP/1.1\r\nX-A: b\r\n c\r\n\r\n",
                    HttpRequestParser::State::Failed, 400},
        RequestCase{"NulInPath", "GET /a%00b HTTP/1.1\r\n\r\n", HttpRequestParser::State::Failed,
                    400}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(HttpRequest, PiecesOfARequest)
{
    HttpRequestParser parser;
    ASSERT_EQ(parser.feed("GET /down%6Coad?kind=photo&name=%E7%85%A7+1.jpg HTTP/1.1\r\n"
                          "Host: a\r\nCookie: x=1; orvalo_view=abc; y=2\r\n\r\n"),
              HttpRequestParser::State::Complete);
    const HttpRequest& request = parser.request();
    EXPECT_EQ(request.path, "/download");
    EXPECT_EQ(cookieValue(request.header("cookie"), "orvalo_view"), "abc");
    EXPECT_EQ(cookieValue(request.header("cookie"), "orvalo"), "");
    const auto query = parseUrlEncoded(request.query);
    EXPECT_EQ(pairValue(query, "kind"), "photo");
    EXPECT_EQ(pairValue(query, "name"), QStringLiteral("照 1.jpg"));
    EXPECT_EQ(pairValue(query, "none"), "");

    // Without a query the whole target is the path.
    HttpRequestParser plain;
    ASSERT_EQ(plain.feed("POST /login HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
              HttpRequestParser::State::Complete);
    EXPECT_EQ(plain.request().path, "/login");
    EXPECT_TRUE(plain.request().query.isEmpty());
}

} // namespace
} // namespace orvalo
