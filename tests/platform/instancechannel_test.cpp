// How a second start reaches the running copy: a local socket per run
// directory that understands one word.
#include "platform/instancechannel.h"

#include "support/testwaits.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

using namespace orvalo;
using orvalo::test::waitUntil;

namespace {

// askToShow blocks, as it does in a second start before its event loop; the
// running copy answers from this thread's event loop meanwhile.
bool askFromAnotherThread(const QString& runDirectory)
{
    std::future<bool> answer =
        std::async(std::launch::async, [runDirectory] { return InstanceChannel::askToShow(runDirectory); });
    waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              10000);
    return answer.get();
}

TEST(InstanceChannel, SecondStartAsksTheRunningCopyToShow)
{
    QTemporaryDir home;
    QTemporaryDir otherHome;
    InstanceChannel running;
    ASSERT_TRUE(running.listen(home.path())) << running.errorText().toStdString();
    QSignalSpy shown(&running, &InstanceChannel::showRequested);

    EXPECT_TRUE(askFromAnotherThread(home.path()));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(askFromAnotherThread(home.path())); // and again
    EXPECT_EQ(shown.count(), 2);
    // A copy with another run directory is not this one's business.
    EXPECT_FALSE(askFromAnotherThread(otherHome.path()));
    EXPECT_EQ(shown.count(), 2);
}

TEST(InstanceChannel, NobodyListeningAnswersNoAtOnce)
{
    QTemporaryDir home;
    EXPECT_FALSE(InstanceChannel::askToShow(home.path()));
    // Once the running copy has ended, its socket is gone with it.
    {
        InstanceChannel running;
        ASSERT_TRUE(running.listen(home.path()));
    }
    EXPECT_FALSE(QFile::exists(InstanceChannel::socketPath(home.path())));
    EXPECT_FALSE(InstanceChannel::askToShow(home.path()));
}

// A copy that was killed leaves its socket file behind; the next copy,
// which holds the lock, takes the place over.
TEST(InstanceChannel, SocketLeftByAKilledCopyIsReplaced)
{
    QTemporaryDir home;
    const QString path = InstanceChannel::socketPath(home.path());
    {
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceChannel running;
    ASSERT_TRUE(running.listen(home.path())) << running.errorText().toStdString();
    QSignalSpy shown(&running, &InstanceChannel::showRequested);
    EXPECT_TRUE(askFromAnotherThread(home.path()));
    EXPECT_EQ(shown.count(), 1);
    // Only the user may connect.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                          QFile::WriteGroup),
              QFile::Permissions());
}

struct PeerCase {
    const char* name;
    QByteArray says;
};

class StrangePeer : public ::testing::TestWithParam<PeerCase> {};

// Anything but the one word gets the connection closed and shows nothing.
TEST_P(StrangePeer, IsDroppedWithoutShowingAnything)
{
    QTemporaryDir home;
    InstanceChannel running;
    ASSERT_TRUE(running.listen(home.path()));
    QSignalSpy shown(&running, &InstanceChannel::showRequested);
    QLocalSocket peer;
    peer.connectToServer(InstanceChannel::socketPath(home.path()));
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }, 5000));
    peer.write(GetParam().says);
    peer.flush();
    // Closed by the running copy: at once, or when its time-out ends.
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(peer.readAll().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Words, StrangePeer,
    ::testing::Values(PeerCase{"otherWord", QByteArrayLiteral("quit\n")},
                      PeerCase{"tooMuch", QByteArrayLiteral("show\nshow\nshow\n")},
                      PeerCase{"nothing", QByteArray()},
                      PeerCase{"halfAWord", QByteArrayLiteral("sh")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
