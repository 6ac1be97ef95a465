// A remote view the user switched on is on again after a restart, and a
// program whose view is off listens on no port.
#include "core/gbk.h"
#include "platform/machineid.h"
#include "programrun.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace orvalo;
using namespace orvalo::e2e;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

TEST(RemoteViewAtStart, OnAgainAfterARestartAndOffMeansNoPort)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
    ASSERT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_STRBYTES];
    const char password[] = "geheim-12345";
    ASSERT_EQ(crypto_pwhash_str(hash, password, sizeof password - 1,
                                crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const quint16 port = freePort();
        ASSERT_NE(port, 0);
        QFile config(dir.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Every address allowed: this machine may have no home-network one.
        config.write(toGbk(
            "[软件标识]\r\nUid=" + MachineTag(MachineId()) +
            "\r\n[远程查看]\r\n开启=" + (on ? "是" : "否") + "\r\n端口=" + QString::number(port) +
            "\r\n只允许本网络=否\r\n密码散列=" + QString::fromLatin1(hash) + "\r\n"));
        config.close();
        ProgramRun run(dir.path());
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
        if (on)
            EXPECT_TRUE(QTest::qWaitFor([&] { return listening(port); }, 15000))
                << run.output().toStdString();
        else
            EXPECT_FALSE(listening(port));
        EXPECT_EQ(run.terminate(), 0) << run.output().toStdString();
    }
}

} // namespace
