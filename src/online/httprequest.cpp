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

HttpTransfer::HttpTransfer(const QString& url, const HttpOptions& options, QObject* parent)
    : QObject(parent), m_url(url), m_options(options),
      m_limit(options.maxBodyBytes > 0 ? options.maxBodyBytes : kTextPageLimit)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { end(End::Cancelled); });
    start();
}

HttpTransfer::~HttpTransfer()
{
    // First, so that no stop posts to this object any more.
    m_onStop.reset();
    if (m_network) {
        m_network->disconnect(this);
        m_network->abort();
    }
}

void HttpTransfer::start()
{
    const Method method = methodOf(m_options.method);
    const UrlParts parts = splitUrl(m_url);
    if (!onlineServicesEnabled() || m_options.stop.stop_requested() ||
        method == Method::Unsupported || parts.host.isEmpty() || parts.port == 0) {
        // Nothing is sent; the owner still hears of it, once it listens.
        QMetaObject::invokeMethod(this, &HttpTransfer::endWithoutSending, Qt::QueuedConnection);
        return;
    }

    m_manager = new QNetworkAccessManager(this);
    m_manager->setCookieJar(new SharedCookieJar); // the manager owns it
    m_manager->setProxy(proxyFor(m_options.proxy));
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply*, QAuthenticator* login) {
                // Once: a refused login ends with the server's answer.
                if (m_loginGiven || m_options.userName.trimmed().isEmpty())
                    return;
                m_loginGiven = true;
                login->setUser(m_options.userName);
                login->setPassword(m_options.password);
            });

    m_network =
        send(*m_manager, buildRequest(m_url, parts, m_options, method), method, m_options.body);
    // Qt's network thread stops reading the socket once this much waits
    // unread, so what a fast server sends is held to about a chunk before
    // the size check below sees it.
    m_network->setReadBufferSize(std::min<qint64>(m_limit + 1, kReadChunk));
    connect(m_network, &QNetworkReply::finished, this, [this] { end(End::Complete); });
    connect(m_network, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        const qint64 announced =
            m_network->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > m_limit)
            end(End::TooLarge);
    });
    connect(m_network, &QNetworkReply::readyRead, this, [this] {
        collect();
        if (m_body.size() > m_limit)
            end(End::TooLarge);
    });
    m_deadline.start((m_options.timeoutSeconds > 0 ? m_options.timeoutSeconds : 90) * 1000);
    // request_stop() may come from any thread: the cancel is posted here.
    m_onStop.emplace(m_options.stop, std::function<void()>([this] {
                         QMetaObject::invokeMethod(this, &HttpTransfer::cancel,
                                                   Qt::QueuedConnection);
                     }));
}

void HttpTransfer::collect()
{
    if (m_network && m_body.size() <= m_limit)
        m_body += m_network->read(m_limit + 1 - m_body.size());
}

void HttpTransfer::cancel()
{
    end(End::Cancelled);
}

void HttpTransfer::endWithoutSending()
{
    if (m_done)
        return;
    m_done = true;
    emit finished();
}

void HttpTransfer::end(End why)
{
    if (m_done)
        return;
    m_done = true;
    m_onStop.reset();
    QNetworkReply* reply = m_network.data();
    bool tooLarge = why == End::TooLarge;
    if (!tooLarge && reply && reply->isFinished()) {
        collect();
        tooLarge = m_body.size() > m_limit;
    }

    if (!tooLarge && reply && isCompleteAnswer(reply)) {
        m_reply.answered = true;
        m_reply.rawHeaders = rawHeadersOf(reply);
        m_reply.body = std::move(m_body);
    } else {
        if (tooLarge) {
            m_reply.tooLarge = true;
            m_reply.error =
                QStringLiteral("服务器的回复过大（超过 %1 KB）").arg((m_limit + 1023) / 1024);
            qWarning("online: the answer of %s went past %lld bytes; request aborted",
                     qPrintable(m_url), static_cast<long long>(m_limit));
        } else if (reply && reply->isFinished() && reply->error() != QNetworkReply::NoError) {
            m_reply.error = networkErrorText(reply->error(), reply->errorString());
        } else if (!m_deadline.isActive()) {
            m_reply.error = networkErrorText(QNetworkReply::TimeoutError, QString());
        } else { // stopped by the caller, or the program is quitting
            m_reply.error = networkErrorText(QNetworkReply::OperationCanceledError, QString());
        }
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
    }
    m_deadline.stop();
    emit finished();
}

HttpTransfer* startHttpRequest(const QString& url, const HttpOptions& options, QObject* context,
                               std::function<void(const HttpReply&)> done)
{
    auto* transfer = new HttpTransfer(url, options, context);
    QObject::connect(transfer, &HttpTransfer::finished, context,
                     [transfer, done = std::move(done)] {
                         // A copy: `done` may delete the context, and the transfer with it.
                         const HttpReply reply = transfer->reply();
                         transfer->deleteLater();
                         if (done)
                             done(reply);
                     });
    return transfer;
}

HttpReply performHttpRequest(const QString& url, const HttpOptions& options)
{
    HttpTransfer transfer(url, options);
    if (!transfer.isFinished()) {
        QEventLoop loop;
        QObject::connect(&transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The thread's event loops were told to quit before the answer came.
    transfer.cancel();
    return transfer.reply();
}

QByteArray HttpRequest(const QString& url, const HttpOptions& options, QByteArray* responseHeaders)
{
    HttpReply reply = performHttpRequest(url, options);
    if (responseHeaders)
        *responseHeaders = reply.rawHeaders;
    return reply.body;
}

} // namespace orvalo
