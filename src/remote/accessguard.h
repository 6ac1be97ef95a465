// Who may use the remote view: the sessions of those who logged in, and the
// lock-out of addresses that keep giving wrong passwords.
//
// Both take their time from a clock the owner gives (milliseconds of a
// steady clock), so tests move time instead of sleeping. Both are used on
// the server's thread only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

namespace orvalo {

using RemoteClock = std::function<std::int64_t()>;

// The lock-out: an address gets kFreeTries wrong passwords; after that
// every further try must wait, the first (the sixth try) kFirstWaitMs and
// each next one twice as long, at most kLongestWaitMs. A try made while the address
// waits is refused without looking at the password, and does not count.
// A right password clears the address. At most kMaxAddresses addresses are
// remembered; the one seen longest ago makes room.
class LoginGuard {
public:
    static constexpr int kFreeTries = 5;
    static constexpr std::int64_t kFirstWaitMs = 2'000;
    static constexpr std::int64_t kLongestWaitMs = 5 * 60'000;
    static constexpr int kMaxAddresses = 1024;
    // An address with no wrong try for this long starts afresh.
    static constexpr std::int64_t kForgetMs = 60 * 60'000;

    explicit LoginGuard(RemoteClock clock) : m_clock(std::move(clock)) {}

    // Milliseconds `address` must still wait before a password is looked
    // at; 0 when it may try now.
    std::int64_t waitMs(const QString& address) const;
    void failed(const QString& address);
    void succeeded(const QString& address);

private:
    struct Record {
        int failures = 0;
        std::int64_t last = 0;      // the last wrong try
        std::int64_t allowedAt = 0; // no try before this
    };
    RemoteClock m_clock;
    QHash<QString, Record> m_records;
};

// A logged-in browser: a random id (its cookie) and a random form token
// (CSRF), valid for kLifetimeMs from the login at most, and for kIdleMs
// without a request. At most kMaxSessions; a new login beyond that ends the
// oldest.
class SessionStore {
public:
    static constexpr std::int64_t kLifetimeMs = 12 * 3600'000;
    static constexpr std::int64_t kIdleMs = 2 * 3600'000;
    static constexpr int kMaxSessions = 16;

    struct Session {
        QByteArray id;    // 64 hex digits (32 random bytes)
        QByteArray token; // 64 hex digits, for forms
        std::int64_t created = 0;
        std::int64_t lastUsed = 0;
    };

    explicit SessionStore(RemoteClock clock) : m_clock(std::move(clock)) {}

    const Session& create();
    // The live session of cookie value `id` (its use noted), or null.
    const Session* find(const QByteArray& id);
    void remove(const QByteArray& id);
    void clear() { m_sessions.clear(); }
    int count() const { return int(m_sessions.size()); }

private:
    RemoteClock m_clock;
    QHash<QByteArray, Session> m_sessions;
};

// 32 random bytes from libsodium as 64 lower-case hex digits.
QByteArray randomHexToken();

// Whether two tokens are equal, in a time that does not tell where they
// differ.
bool tokensEqual(const QByteArray& a, const QByteArray& b);

} // namespace orvalo
