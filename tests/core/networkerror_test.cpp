// A request that gets no answer says why, in Chinese with Qt's words in
// brackets: here a real connection to a local port nobody listens on.
#include "online/httprequest.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace orvalo;

TEST(NetworkErrorText, RefusedConnectionReadsChinese)
{
    qunsetenv("ORVALO_OFFLINE");
    quint16 port = 0;
    {
        QTcpServer server; // a free port, closed again before the request
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    HttpOptions options;
    options.timeoutSeconds = 30;
    const HttpReply reply =
        performHttpRequest(QStringLiteral("http://127.0.0.1:%1/x").arg(port), options);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.error, QStringLiteral("连接被拒绝（Connection refused）"));
}
