#include "remote/accessguard.h"

#include <sodium.h>

#include <algorithm>

namespace orvalo {

std::int64_t LoginGuard::waitMs(const QString& address) const
{
    const auto found = m_records.constFind(address);
    if (found == m_records.constEnd())
        return 0;
    return std::max<std::int64_t>(0, found->allowedAt - m_clock());
}

void LoginGuard::failed(const QString& address)
{
    const std::int64_t now = m_clock();
    auto found = m_records.find(address);
    if (found != m_records.end() && now - found->last > kForgetMs) {
        m_records.erase(found);
        found = m_records.end();
    }
    if (found == m_records.end()) {
        if (m_records.size() >= kMaxAddresses) {
            auto oldest =
                std::min_element(m_records.begin(), m_records.end(),
                                 [](const Record& a, const Record& b) { return a.last < b.last; });
            m_records.erase(oldest);
        }
        found = m_records.insert(address, Record{});
    }
    Record& record = *found;
    record.failures += 1;
    record.last = now;
    // The try after the last free one is the first that waits.
    const int beyond = record.failures - kFreeTries + 1;
    if (beyond > 0) {
        std::int64_t wait = kFirstWaitMs;
        for (int i = 1; i < beyond && wait < kLongestWaitMs; ++i)
            wait *= 2;
        record.allowedAt = now + std::min(wait, kLongestWaitMs);
    }
}

void LoginGuard::succeeded(const QString& address)
{
    m_records.remove(address);
}

const SessionStore::Session& SessionStore::create()
{
    const std::int64_t now = m_clock();
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const Session& a, const Session& b) { return a.created < b.created; });
        m_sessions.erase(oldest);
    }
    Session session;
    session.id = randomHexToken();
    session.token = randomHexToken();
    session.created = now;
    session.lastUsed = now;
    return *m_sessions.insert(session.id, session);
}

const SessionStore::Session* SessionStore::find(const QByteArray& id)
{
    if (id.size() != 64)
        return nullptr;
    auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return nullptr;
    const std::int64_t now = m_clock();
    if (now - found->created > kLifetimeMs || now - found->lastUsed > kIdleMs) {
        m_sessions.erase(found);
        return nullptr;
    }
    found->lastUsed = now;
    return &*found;
}

void SessionStore::remove(const QByteArray& id)
{
    m_sessions.remove(id);
}

QByteArray randomHexToken()
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
}

bool tokensEqual(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && !a.isEmpty() &&
           sodium_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

} // namespace orvalo
