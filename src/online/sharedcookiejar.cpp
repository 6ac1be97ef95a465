#include "online/sharedcookiejar.h"

#include <QMutex>
#include <QMutexLocker>

namespace orvalo {

namespace {

// The process-wide store. Only reached through SharedCookieJar, always under
// `lock`; any thread that sends a request touches it.
struct CookieStore {
    QMutex lock;
    QNetworkCookieJar jar; // guarded by lock
};

CookieStore& store()
{
    static CookieStore cookies;
    return cookies;
}

} // namespace

QList<QNetworkCookie> SharedCookieJar::cookiesForUrl(const QUrl& url) const
{
    CookieStore& s = store();
    QMutexLocker locker(&s.lock);
    return s.jar.cookiesForUrl(url);
}

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    CookieStore& s = store();
    QMutexLocker locker(&s.lock);
    return s.jar.setCookiesFromUrl(cookies, url);
}

} // namespace orvalo
