// The lock-out and the sessions, on a clock the test moves.
#include "remote/accessguard.h"

#include <gtest/gtest.h>

#include <set>

namespace orvalo {
namespace {

class GuardTest : public ::testing::Test {
protected:
    std::int64_t m_now = 1'000'000;
    RemoteClock clock()
    {
        return [this] { return m_now; };
    }
};

TEST_F(GuardTest, WaitsGrowAfterTheFreeTriesAndStayBounded)
{
    LoginGuard guard(clock());
    const QString address = QStringLiteral("192.168.1.20");
    for (int i = 0; i < LoginGuard::kFreeTries; ++i) {
        EXPECT_EQ(guard.waitMs(address), 0) << i;
        guard.failed(address);
    }
    // The sixth try waits, each later one longer, never beyond the bound.
    std::int64_t last = guard.waitMs(address);
    EXPECT_EQ(last, LoginGuard::kFirstWaitMs);
    for (int i = 0; i < 20; ++i) {
        m_now += last; // the wait is over; the next try is allowed
        EXPECT_EQ(guard.waitMs(address), 0) << i;
        guard.failed(address);
        const std::int64_t wait = guard.waitMs(address);
        EXPECT_GE(wait, last) << i;
        EXPECT_LE(wait, LoginGuard::kLongestWaitMs) << i;
        if (last < LoginGuard::kLongestWaitMs) {
            EXPECT_GT(wait, last) << i;
        }
        last = wait;
    }
    EXPECT_EQ(last, LoginGuard::kLongestWaitMs);
    // Another address is not held up, and a right password clears.
    EXPECT_EQ(guard.waitMs(QStringLiteral("192.168.1.21")), 0);
    guard.failed(address);
    EXPECT_GT(guard.waitMs(address), 0);
    guard.succeeded(address);
    EXPECT_EQ(guard.waitMs(address), 0);
}

TEST_F(GuardTest, RemembersBoundedAddresses)
{
    LoginGuard guard(clock());
    for (int i = 0; i < LoginGuard::kMaxAddresses + 50; ++i) {
        for (int k = 0; k <= LoginGuard::kFreeTries; ++k)
            guard.failed(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
        m_now += 1;
    }
    // The newest is still held; the first ones made room.
    EXPECT_GT(guard.waitMs(QStringLiteral("10.0.4.49")), 0);
    EXPECT_EQ(guard.waitMs(QStringLiteral("10.0.0.0")), 0);
}

TEST_F(GuardTest, SessionsEndByAgeIdlenessAndCount)
{
    SessionStore sessions(clock());
    std::set<QByteArray> ids;
    const QByteArray first = sessions.create().id;
    ids.insert(first);
    EXPECT_EQ(first.size(), 64);
    EXPECT_NE(sessions.find(first), nullptr);
    QByteArray other = first;
    other[63] = other[63] == '0' ? '1' : '0';
    EXPECT_EQ(sessions.find(other), nullptr);
    EXPECT_NE(sessions.find(first)->token, first);

    // Used now and then, it lasts until its lifetime is over.
    const std::int64_t created = m_now;
    while (m_now + SessionStore::kIdleMs / 2 - created <= SessionStore::kLifetimeMs) {
        m_now += SessionStore::kIdleMs / 2;
        ASSERT_NE(sessions.find(first), nullptr) << m_now - created;
    }
    m_now += SessionStore::kIdleMs / 2;
    EXPECT_EQ(sessions.find(first), nullptr);

    // Left alone, it ends after the idle time.
    const QByteArray idle = sessions.create().id;
    m_now += SessionStore::kIdleMs + 1;
    EXPECT_EQ(sessions.find(idle), nullptr);

    // Beyond the count, the oldest goes.
    std::vector<QByteArray> made;
    for (int i = 0; i <= SessionStore::kMaxSessions; ++i) {
        made.push_back(sessions.create().id);
        ids.insert(made.back());
        m_now += 1;
    }
    EXPECT_EQ(sessions.find(made.front()), nullptr);
    EXPECT_NE(sessions.find(made.back()), nullptr);
    EXPECT_EQ(ids.size(), made.size() + 1); // every id differs
}

TEST(Tokens, CompareWhole)
{
    const QByteArray a = randomHexToken();
    EXPECT_TRUE(tokensEqual(a, a));
    EXPECT_FALSE(tokensEqual(a, randomHexToken()));
    EXPECT_FALSE(tokensEqual(a, a.left(10)));
    EXPECT_FALSE(tokensEqual(QByteArray(), QByteArray()));
}

} // namespace
} // namespace orvalo
