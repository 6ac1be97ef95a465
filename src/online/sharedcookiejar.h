// The cookies of every request of the process, kept per host for the later
// requests to that host, whichever thread sends them (as the system's cookie
// store would). Each QNetworkAccessManager gets its own SharedCookieJar; all
// of them read and write the one store behind a mutex.
#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace orvalo {

class SharedCookieJar : public QNetworkCookieJar {
public:
    explicit SharedCookieJar(QObject* parent = nullptr) : QNetworkCookieJar(parent) {}

    // Both run on the thread of the request's network manager.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
};

} // namespace orvalo
