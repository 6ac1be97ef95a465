#include "online/httprequest.h"

#include "core/errortext.h"
#include "online/onlinesettings.h"
#include "online/sharedcookiejar.h"
#include "online/urlparts.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace orvalo {

namespace {

const char* const kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// How much of an answer may wait unread between two size checks.
constexpr qint64 kReadChunk = 16 * 1024;

enum class Method { Get, Post, Unsupported };

Method methodOf(const QString& method)
{
    const QString m = method.trimmed();
    if (m.isEmpty() || m.compare(QStringLiteral("GET"), Qt::CaseInsensitive) == 0)
        return Method::Get;
    if (m.compare(QStringLiteral("POST"), Qt::CaseInsensitive) == 0)
        return Method::Post;
    return Method::Unsupported;
}

QNetworkProxy proxyFor(const QString& proxyText)
{
    QString proxy = proxyText;
    proxy.remove(QLatin1Char(' '));
    if (proxy.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const UrlParts parts = splitUrl(proxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, parts.host, quint16(parts.port));
}

// "Name: value" lines of the header text as raw request headers.
void addHeaderLines(QNetworkRequest& request, const QString& headers)
{
    const QStringList lines = headers.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLatin1();
        const QByteArray value = line.mid(colon + 1).trimmed().toUtf8();
        if (!name.isEmpty())
            request.setRawHeader(name, value);
    }
}

QNetworkRequest buildRequest(const QString& url, const UrlParts& parts, const HttpOptions& options,
                             Method method)
{
    const QString scheme = parts.secure ? QStringLiteral("https") : QStringLiteral("http");
    const bool defaultPort = parts.port == (parts.secure ? 443 : 80);
    const QString port = defaultPort ? QString() : QLatin1Char(':') + QString::number(parts.port);
    QNetworkRequest request(QUrl(scheme + QStringLiteral("://") + parts.host + port + parts.object,
                                 QUrl::TolerantMode));
    request.setRawHeader("User-Agent", kHttpAgent);
    // Answers come uncompressed, so the size limit counts what is kept, not
    // what a small compressed body might inflate to.
    request.setRawHeader("Accept-Encoding", "identity");
    const bool postWithBody = method == Method::Post && !options.body.isEmpty();
    addHeaderLines(request,
                   completeRequestHeaders(options.headers, url, postWithBody, options.body.size()));
    // Always from the server, never from a cache; HTTP/1.1 only.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// A reply counts when the server's answer arrived whole. HTTP error pages
// count too; a connection that broke off, a malformed answer or no answer
// at all do not.
bool isCompleteAnswer(QNetworkReply* reply)
{
    if (!reply->isFinished() ||
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const QNetworkReply::NetworkError error = reply->error();
    if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        return false; // network layer: closed, reset, timed out, cancelled ...
    return error != QNetworkReply::ProtocolFailure &&
           error != QNetworkReply::ProxyConnectionClosedError &&
           error != QNetworkReply::ProxyTimeoutError;
}

QByteArray rawHeadersOf(QNetworkReply* reply)
{
    QByteArray text =
        "HTTP/1.1 " + reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toByteArray() +
        ' ' + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    // Qt joins repeated headers (Set-Cookie) with line feeds; give each its line.
    for (const QNetworkReply::RawHeaderPair& pair : reply->rawHeaderPairs()) {
        for (const QByteArray& value : pair.second.split('\n'))
            text += pair.first + ": " + value + "\r\n";
    }
    return text + "\r\n";
}

QNetworkReply* send(QNetworkAccessManager& manager, const QNetworkRequest& request, Method method,
                    const QByteArray& body)
{
    if (method == Method::Get)
        return manager.get(request);
    if (!body.isEmpty())
        return manager.post(request, body);
    // A POST without a body goes out without Content-Type and Content-Length.
    return manager.sendCustomRequest(request, "POST");
}

} // namespace

QString completeRequestHeaders(const QString& headers, const QString& url, bool postWithBody,
                               qsizetype bodyLength)
{
    QString text = headers;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QStringLiteral("\r\n");
    const auto has = [&headers](const char* name) {
        return headers.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    if (!has("Accept: "))
        text += QLatin1String(kAcceptLine);
    if (!has("Referer: "))
        text += QStringLiteral("Referer: ") + url + QStringLiteral("\r\n");
    if (!has("Accept-Language: "))
        text += QStringLiteral("Accept-Language: zh-cn\r\n");
    if (postWithBody) {
        if (!has("Content-Type: "))
            text += QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
        text += QStringLiteral("Content-Length: ") + QString::number(bodyLength) +
                QStringLiteral("\r\n");
    }
    return text;
}

HttpReply performHttpRequest(const QString& url, const HttpOptions& options)
{
    const Method method = methodOf(options.method);
    const UrlParts parts = splitUrl(url);
    if (!onlineServicesEnabled() || options.stop.stop_requested() ||
        method == Method::Unsupported || parts.host.isEmpty() || parts.port == 0)
        return {};

    QNetworkAccessManager manager;
    manager.setCookieJar(new SharedCookieJar); // the manager owns it
    manager.setProxy(proxyFor(options.proxy));
    bool loginGiven = false;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [&](QNetworkReply*, QAuthenticator* login) {
                         // Once: a refused login ends with the server's answer.
                         if (loginGiven || options.userName.trimmed().isEmpty())
                             return;
                         loginGiven = true;
                         login->setUser(options.userName);
                         login->setPassword(options.password);
                     });

    std::unique_ptr<QNetworkReply> reply(
        send(manager, buildRequest(url, parts, options, method), method, options.body));
    const qint64 limit = options.maxBodyBytes > 0 ? options.maxBodyBytes : kTextPageLimit;
    // Qt's network thread stops reading the socket once this much waits
    // unread, so what a fast server sends is held to about a chunk before
    // the size check below sees it.
    reply->setReadBufferSize(std::min<qint64>(limit + 1, kReadChunk));

    QEventLoop loop;
    QByteArray body;
    bool tooLarge = false;
    const auto overLimit = [&] {
        tooLarge = true;
        loop.quit();
    };
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limit)
            overLimit();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        body += reply->read(limit + 1 - body.size());
        if (body.size() > limit)
            overLimit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start((options.timeoutSeconds > 0 ? options.timeoutSeconds : 90) * 1000);
    // request_stop() may come from any thread: the quit is posted to the loop.
    std::stop_callback onStop(options.stop, [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge && reply->isFinished()) {
        body += reply->read(limit + 1 - body.size());
        tooLarge = body.size() > limit;
    }

    HttpReply result;
    if (!tooLarge && isCompleteAnswer(reply.get())) {
        result.answered = true;
        result.rawHeaders = rawHeadersOf(reply.get());
        result.body = std::move(body);
    } else {
        if (tooLarge) {
            result.tooLarge = true;
            result.error =
                QStringLiteral("服务器的回复过大（超过 %1 KB）").arg((limit + 1023) / 1024);
            qWarning("online: the answer of %s went past %lld bytes; request aborted",
                     qPrintable(url), static_cast<long long>(limit));
        } else if (reply->isFinished() && reply->error() != QNetworkReply::NoError) {
            result.error = networkErrorText(reply->error(), reply->errorString());
        } else if (!deadline.isActive()) {
            result.error = networkErrorText(QNetworkReply::TimeoutError, QString());
        } else { // stopped by the caller, or the program is quitting
            result.error = networkErrorText(QNetworkReply::OperationCanceledError, QString());
        }
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
    }
    return result;
}

QByteArray HttpRequest(const QString& url, const HttpOptions& options, QByteArray* responseHeaders)
{
    HttpReply reply = performHttpRequest(url, options);
    if (responseHeaders)
        *responseHeaders = reply.rawHeaders;
    return reply.body;
}

} // namespace orvalo
