#include "remote/remoteserver.h"

#include "remote/remotesettings.h"
#include "store/storeexport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace orvalo {

namespace {

const QByteArray kCookie = "orvalo_view";
constexpr int kHousekeepingMs = 5'000;
constexpr std::int64_t kStallMs = 30'000; // a viewer that takes nothing for this long goes
constexpr int kMaxListed = 500;
constexpr qint64 kChunk = 64 * 1024;

const QByteArray kSecurityHeaders =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; img-src 'self' blob:; style-src 'self'; "
    "script-src 'self'; connect-src 'self'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'\r\n";

// The address of the peer of a socket descriptor not yet wrapped.
QHostAddress peerOf(qintptr handle)
{
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&storage), &size) != 0)
        return {};
    QHostAddress address;
    address.setAddress(reinterpret_cast<const sockaddr*>(&storage));
    return address;
}

// The IPv4 address inside an IPv4-mapped IPv6 one, else the address itself.
QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

using Admit = std::function<bool(qintptr)>;

// A server that asks before it takes a connection: refused ones are closed
// before a byte is read or a handshake begins.
template <typename Server> class Guarded : public Server {
public:
    Guarded(Admit admit, QObject* parent) : Server(parent), m_admit(std::move(admit)) {}

protected:
    void incomingConnection(qintptr handle) override
    {
        if (m_admit(handle))
            Server::incomingConnection(handle);
        else
            ::close(int(handle));
    }

private:
    Admit m_admit;
};

using GuardedSslServer = Guarded<QSslServer>;
using GuardedTcpServer = Guarded<QTcpServer>;

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The line of a stream that carries every line.
constexpr int kAllLines = -1;

// `value` as a line number 1..count, or 0.
int lineNumber(const QString& value, int count)
{
    if (value.size() != 1 || value[0] < QLatin1Char('1') || value[0] > QLatin1Char('9'))
        return 0;
    const int line = value.toInt();
    return line <= count ? line : 0;
}

QByteArray contentTypeOf(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QStringLiteral(".jpg")) || lower.endsWith(QStringLiteral(".jpeg")))
        return "image/jpeg";
    if (lower.endsWith(QStringLiteral(".bmp")))
        return "image/bmp";
    if (lower.endsWith(QStringLiteral(".png")))
        return "image/png";
    if (lower.endsWith(QStringLiteral(".mp4")))
        return "video/mp4";
    if (lower.endsWith(QStringLiteral(".avi")))
        return "video/x-msvideo";
    return "application/octet-stream";
}

// The files of one kind the view offers, newest first; only plain files
// (no links), at most kMaxListed.
QFileInfoList listed(const QString& folder, const QStringList& patterns)
{
    if (folder.isEmpty())
        return {};
    QFileInfoList files = QDir(folder).entryInfoList(
        patterns, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::Time);
    if (files.size() > kMaxListed)
        files.resize(kMaxListed);
    return files;
}

const QStringList kStorePatterns = {QStringLiteral("*.Av"), QStringLiteral("*.av")};
const QStringList kRecordingPatterns = {QStringLiteral("*.avi"), QStringLiteral("*.AVI")};
const QStringList kPhotoPatterns = {QStringLiteral("*.jpg"),  QStringLiteral("*.JPG"),
                                    QStringLiteral("*.jpeg"), QStringLiteral("*.bmp"),
                                    QStringLiteral("*.BMP"),  QStringLiteral("*.png")};

} // namespace

// A store's export on the pool: its cancel flag, and the server to report
// to while there is one (the server's destructor clears it under the mutex).
struct RemoteServer::ExportJob {
    std::atomic<bool> cancel{false};
    QMutex mutex;
    RemoteServer* server = nullptr; // mutex
};

struct RemoteServer::Connection {
    QTcpSocket* socket = nullptr;
    QString peer;
    bool redirect = false;
    Kind kind = Kind::Plain;
    HttpRequestParser parser;
    QTimer* deadline = nullptr; // a child of the socket
    QByteArray method;
    QByteArray path;
    bool head = false;           // a HEAD request: no body
    bool answered = false;       // the status line is out
    QByteArray session;          // the session of a stream, event stream or download
    int line = 0;                // the line of a stream; kAllLines: every line
    std::unique_ptr<QFile> file; // a download's file
    bool removeFile = false;     // the file is an export of ours
    std::int64_t lastProgress = 0;
};

RemoteServer::RemoteServer(RemoteServerConfig config)
    : m_config(std::move(config)), m_clock(m_config.clock ? m_config.clock : RemoteClock(steadyMs)),
      m_guard(m_clock), m_sessions(m_clock),
      m_alarms(m_config.alarmFile, m_config.lineCount, m_config.wallClock)
{
    qRegisterMetaType<orvalo::RemoteLineState>();
    qRegisterMetaType<QList<orvalo::RemoteLineState>>();
    for (int i = 0; i < m_config.lineCount; ++i)
        m_lineStates.append(RemoteLineState{});
}

RemoteServer::~RemoteServer()
{
    if (m_export) {
        const QMutexLocker lock(&m_export->mutex);
        m_export->cancel.store(true);
        m_export->server = nullptr;
    }
    for (auto& [socket, connection] : m_connections) {
        socket->disconnect(this);
        socket->abort();
        if (connection->removeFile && connection->file)
            connection->file->remove();
    }
    m_connections.clear();
}

bool RemoteServer::start(Error* error)
{
    m_alarms.load();
    Error identityError;
    const ServerIdentity identity =
        loadOrCreateServerIdentity(m_config.identityFolder, &identityError);
    if (identity.isNull())
        return setError(error, identityError);
    m_fingerprint = certificateFingerprint(identity.certificate);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity.certificate);
    tls.setPrivateKey(identity.key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    const auto admit = [this](qintptr handle) {
        const QHostAddress peer = plain(peerOf(handle));
        QString why;
        if (!peerAllowed(peer))
            why = QStringLiteral("不在本网络");
        else if (findChildren<QTcpSocket*>().size() >= kMaxConnections)
            why = QStringLiteral("连接太多");
        else if (connectionsFrom(peer) >= kMaxPerAddress)
            why = QStringLiteral("该地址连接太多");
        if (why.isEmpty())
            return true;
        qInfo().noquote()
            << QStringLiteral("远程查看：拒绝 %1 的连接（%2）").arg(peer.toString(), why);
        emit requestDone(peer.toString(), QByteArray(), QByteArray(), 0);
        return false;
    };
    auto* server = new GuardedSslServer(admit, this);
    m_server = server;
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(kHandshakeMs);
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &RemoteServer::acceptSecure);
    if (!server->listen(m_config.address, m_config.port))
        return setError(error, ErrorCode::Network,
                        QStringLiteral("远程查看无法在 %1 端口 %2 上监听（%3）")
                            .arg(m_config.address.toString())
                            .arg(m_config.port)
                            .arg(server->errorString()));
    if (m_config.redirectPort != 0 || m_config.redirectAnyPort) {
        auto* redirect = new GuardedTcpServer(admit, this);
        m_redirect = redirect;
        connect(redirect, &QTcpServer::pendingConnectionAvailable, this,
                &RemoteServer::acceptRedirect);
        if (!redirect->listen(m_config.address, m_config.redirectPort)) {
            server->close();
            return setError(error, ErrorCode::Network,
                            QStringLiteral("远程查看无法在端口 %1 上监听（%2）")
                                .arg(m_config.redirectPort)
                                .arg(redirect->errorString()));
        }
    }
    m_housekeeping = new QTimer(this);
    connect(m_housekeeping, &QTimer::timeout, this, &RemoteServer::checkSessions);
    m_housekeeping->start(kHousekeepingMs);
    return true;
}

quint16 RemoteServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 RemoteServer::redirectPort() const
{
    return m_redirect ? m_redirect->serverPort() : 0;
}

QHostAddress RemoteServer::address() const
{
    return m_server ? m_server->serverAddress() : QHostAddress();
}

bool RemoteServer::peerAllowed(const QHostAddress& peer) const
{
    if (peer.isNull())
        return false;
    if (peer.isLoopback() || !m_config.network)
        return true;
    const QNetworkAddressEntry& network = *m_config.network;
    return peer.isInSubnet(network.ip(), network.prefixLength());
}

int RemoteServer::connectionsFrom(const QHostAddress& peer) const
{
    int count = 0;
    const auto sockets = findChildren<QTcpSocket*>();
    for (const QTcpSocket* socket : sockets) {
        if (plain(socket->peerAddress()) == peer)
            ++count;
    }
    return count;
}

void RemoteServer::acceptSecure()
{
    while (m_server && m_server->hasPendingConnections()) {
        if (QTcpSocket* socket = m_server->nextPendingConnection())
            adopt(socket, false);
    }
}

void RemoteServer::acceptRedirect()
{
    while (m_redirect && m_redirect->hasPendingConnections()) {
        if (QTcpSocket* socket = m_redirect->nextPendingConnection())
            adopt(socket, true);
    }
}

void RemoteServer::adopt(QTcpSocket* socket, bool redirect)
{
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    c.socket = socket;
    c.peer = plain(socket->peerAddress()).toString();
    c.redirect = redirect;
    c.lastProgress = m_clock();
    socket->setReadBufferSize(16 * 1024);
    c.deadline = new QTimer(socket);
    c.deadline->setSingleShot(true);
    m_connections.emplace(socket, std::move(connection));

    connect(c.deadline, &QTimer::timeout, this, [this, socket] {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end() || found->second->answered)
            return;
        found->second->answered = true;
        finish(*found->second, 408);
        socket->abort();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64) {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        found->second->lastProgress = m_clock();
        if (found->second->kind == Kind::Download)
            pumpDownload(*found->second);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    c.deadline->start(m_config.requestMs);
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void RemoteServer::drop(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    std::unique_ptr<Connection> connection = std::move(found->second);
    m_connections.erase(found);
    if (!connection->answered)
        finish(*connection, 0);
    if (connection->kind == Kind::Download && !connection->file && m_export)
        m_export->cancel.store(true); // the export was for this viewer
    if (connection->file) {
        connection->file->close();
        if (connection->removeFile)
            connection->file->remove();
    }
    socket->disconnect(this);
    socket->deleteLater();
    if (connection->kind == Kind::Stream)
        updateWatched();
}

void RemoteServer::readFrom(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection& c = *found->second;
    const QByteArray bytes = socket->readAll();
    if (c.parser.state() != HttpRequestParser::State::Incomplete)
        return; // one request per connection; the rest is not read
    if (c.parser.feed(bytes) != HttpRequestParser::State::Incomplete)
        dispatch(c);
}

void RemoteServer::dispatch(Connection& c)
{
    c.deadline->stop();
    if (c.parser.state() == HttpRequestParser::State::Failed) {
        c.method = "-";
        respond(c, c.parser.failureStatus(), "text/plain; charset=utf-8",
                statusText(c.parser.failureStatus()) + '\n');
        return;
    }
    const HttpRequest& request = c.parser.request();
    c.method = request.method;
    c.path = request.path;
    c.head = request.method == "HEAD";
    if (c.redirect)
        answerRedirect(c);
    else
        route(c, request);
}

void RemoteServer::answerRedirect(Connection& c)
{
    // The host the browser asked for, without its port, when it is a plain
    // host name or address; else the address the server listens on.
    QByteArray host = c.parser.request().header("host");
    if (host.startsWith('[')) {
        host = host.left(host.indexOf(']') + 1);
    } else if (host.count(':') == 1) {
        host = host.left(host.indexOf(':'));
    }
    bool clean = !host.isEmpty() && host.size() <= 255;
    for (const char ch : host) {
        clean = clean && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' ||
                          ch == ':' || ch == '[' || ch == ']');
    }
    if (!clean) {
        const QHostAddress address = this->address();
        host = address.protocol() == QAbstractSocket::IPv6Protocol
                   ? '[' + address.toString().toLatin1() + ']'
                   : address.toString().toLatin1();
    }
    const QByteArray location = "https://" + host + ':' + QByteArray::number(port()) + '/';
    respond(c, 301, "text/plain; charset=utf-8", location + '\n', {"Location: " + location});
}

const SessionStore::Session* RemoteServer::sessionOf(const HttpRequest& request)
{
    return m_sessions.find(cookieValue(request.header("cookie"), kCookie));
}

bool RemoteServer::sameOrigin(const HttpRequest& request) const
{
    const QByteArray origin = request.header("origin");
    const QByteArray host = request.header("host");
    return !origin.isEmpty() && !host.isEmpty() && origin == "https://" + host;
}

void RemoteServer::route(Connection& c, const HttpRequest& request)
{
    const QByteArray& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";

    // What anybody may fetch: the login page and its parts.
    struct Resource {
        const char* path;
        const char* file;
        const char* type;
    };
    static constexpr Resource kOpen[] = {
        {"/login", "login.html", "text/html; charset=utf-8"},
        {"/static/login.js", "login.js", "text/javascript; charset=utf-8"},
        {"/static/style.css", "style.css", "text/css; charset=utf-8"},
    };
    for (const Resource& resource : kOpen) {
        if (path == resource.path && get)
            return respondResource(c, QString::fromLatin1(resource.file), resource.type);
    }
    if (path == "/login" && post)
        return login(c, request);

    const SessionStore::Session* session = sessionOf(request);
    if (!session) {
        if (get && (path == "/" || path == "/index.html"))
            return redirectTo(c, "/login");
        return respond(c, 401, "text/plain; charset=utf-8", "请先登录\n");
    }
    c.session = session->id;

    if (post && path == "/logout")
        return logout(c, request);
    if (!get)
        return respond(c, 405, "text/plain; charset=utf-8", "Method Not Allowed\n",
                       {"Allow: GET, HEAD"});
    const auto query = parseUrlEncoded(request.query);
    if (path == "/" || path == "/index.html")
        return respondResource(c, QStringLiteral("index.html"), "text/html; charset=utf-8");
    if (path == "/static/view.js")
        return respondResource(c, QStringLiteral("view.js"), "text/javascript; charset=utf-8");
    if (path == "/api/session") {
        QJsonObject object{{QStringLiteral("token"), QString::fromLatin1(session->token)},
                           {QStringLiteral("lines"), m_config.lineCount}};
        return respond(c, 200, "application/json",
                       QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    if (path == "/stream") {
        // "all": every line's pictures in one stream, each part naming its
        // line. A browser keeps at most six connections to one server, so
        // six streams of their own would leave none for the events and the
        // downloads.
        const QString which = pairValue(query, QStringLiteral("line"));
        const bool all = which == QLatin1String("all");
        const int line =
            all ? (m_config.lineCount > 0 ? kAllLines : 0) : lineNumber(which, m_config.lineCount);
        if (line == 0 || c.head)
            return respond(c, 404, "text/plain; charset=utf-8", "没有这一路\n");
        return startStream(c, line);
    }
    if (path == "/events") {
        if (c.head)
            return respond(c, 405, "text/plain; charset=utf-8", "Method Not Allowed\n");
        return startEvents(c);
    }
    if (path == "/api/files")
        return filesList(c);
    if (path == "/download")
        return download(c, request);
    respond(c, 404, "text/plain; charset=utf-8", "Not Found\n");
}

void RemoteServer::login(Connection& c, const HttpRequest& request)
{
    if (!sameOrigin(request))
        return respond(c, 403, "text/plain; charset=utf-8", "Forbidden\n");
    if (const std::int64_t wait = m_guard.waitMs(c.peer); wait > 0) {
        const QByteArray seconds = QByteArray::number((wait + 999) / 1000);
        return respond(c, 429, "text/plain; charset=utf-8", seconds + '\n',
                       {"Retry-After: " + seconds});
    }
    const QString password = pairValue(parseUrlEncoded(request.body), QStringLiteral("password"));
    if (m_config.passwordHash.isEmpty() ||
        !remotePasswordMatches(m_config.passwordHash, password)) {
        m_guard.failed(c.peer);
        return respond(c, 401, "text/plain; charset=utf-8", "密码错误\n");
    }
    m_guard.succeeded(c.peer);
    const SessionStore::Session& session = m_sessions.create();
    const QByteArray cookie = "Set-Cookie: " + kCookie + '=' + session.id + "; Path=/; Max-Age=" +
                              QByteArray::number(SessionStore::kLifetimeMs / 1000) +
                              "; Secure; HttpOnly; SameSite=Strict";
    respond(c, 200, "text/plain; charset=utf-8", "OK\n", {cookie});
}

void RemoteServer::logout(Connection& c, const HttpRequest& request)
{
    const SessionStore::Session* session = m_sessions.find(c.session);
    if (!session || !sameOrigin(request) ||
        !tokensEqual(request.header("x-form-token"), session->token))
        return respond(c, 403, "text/plain; charset=utf-8", "Forbidden\n");
    const QByteArray id = session->id;
    m_sessions.remove(id);
    // Whatever the session still watches ends with it.
    QList<QTcpSocket*> ended;
    for (const auto& [socket, other] : m_connections) {
        if (other.get() != &c && other->session == id && other->answered)
            ended << socket;
    }
    for (QTcpSocket* socket : ended)
        socket->abort();
    respond(c, 200, "text/plain; charset=utf-8", "OK\n",
            {"Set-Cookie: " + kCookie + "=; Path=/; Max-Age=0; Secure; HttpOnly; SameSite=Strict"});
}

void RemoteServer::respond(Connection& c, int status, const QByteArray& type,
                           const QByteArray& body, const QList<QByteArray>& extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) +
                      "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n" + kSecurityHeaders;
    for (const QByteArray& header : extraHeaders)
        head += header + "\r\n";
    head += "\r\n";
    c.answered = true;
    c.deadline->stop();
    finish(c, status);
    QTcpSocket* socket = c.socket;
    socket->write(c.head ? head : head + body);
    socket->disconnectFromHost(); // may drop the connection at once: `c` is gone
}

void RemoteServer::respondResource(Connection& c, const QString& name, const QByteArray& type)
{
    QFile file(QStringLiteral(":/remote/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return respond(c, 500, "text/plain; charset=utf-8", "Internal Server Error\n");
    respond(c, 200, type, file.readAll());
}

void RemoteServer::redirectTo(Connection& c, const QByteArray& location,
                              const QList<QByteArray>& extraHeaders)
{
    QList<QByteArray> headers = extraHeaders;
    headers << "Location: " + location;
    respond(c, 303, "text/plain; charset=utf-8", QByteArray(), headers);
}

void RemoteServer::finish(Connection& c, int status)
{
    const QString what = c.method.isEmpty() ? QStringLiteral("（没有完整的请求）")
                                            : QString::fromLatin1(c.method) + ' ' +
                                                  QString::fromUtf8(c.path).left(200);
    qInfo().noquote() << QStringLiteral("远程查看：%1 %2 → %3")
                             .arg(c.peer, what,
                                  status ? QString::number(status) : QStringLiteral("断开"));
    emit requestDone(c.peer, c.method, c.path, status);
}

void RemoteServer::startStream(Connection& c, int line)
{
    c.kind = Kind::Stream;
    c.line = line;
    c.answered = true;
    finish(c, 200);
    c.socket->write("HTTP/1.1 200 OK\r\n"
                    "Content-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                    "Connection: close\r\n" +
                    kSecurityHeaders + "\r\n--frame\r\n");
    updateWatched();
}

void RemoteServer::startEvents(Connection& c)
{
    c.kind = Kind::Events;
    c.answered = true;
    finish(c, 200);
    c.socket->write("HTTP/1.1 200 OK\r\n"
                    "Content-Type: text/event-stream; charset=utf-8\r\n"
                    "Connection: close\r\n" +
                    kSecurityHeaders + "\r\n");
    sendEvent(c, "lines", linesJson());
    sendEvent(c, "alarms", alarmsJson());
}

void RemoteServer::sendEvent(Connection& c, const QByteArray& event, const QByteArray& data)
{
    if (c.socket->bytesToWrite() > kStreamBacklog)
        return;
    c.socket->write("event: " + event + "\ndata: " + data + "\n\n");
}

void RemoteServer::updateWatched()
{
    quint32 watched = 0;
    for (const auto& [socket, c] : m_connections) {
        if (c->kind == Kind::Stream)
            watched |= c->line == kAllLines ? ~0u >> (32 - qBound(1, m_config.lineCount, 32))
                                            : 1u << (c->line - 1);
    }
    if (watched != m_watched) {
        m_watched = watched;
        emit watchedLinesChanged(watched);
    }
}

void RemoteServer::takePicture(int line, const RemotePicture& picture)
{
    QList<Connection*> viewers;
    for (const auto& [socket, c] : m_connections) {
        if (c->kind == Kind::Stream && (c->line == line || c->line == kAllLines) &&
            socket->bytesToWrite() <= kStreamBacklog)
            viewers << c.get();
    }
    if (viewers.isEmpty() || picture.isNull())
        return;
    const QByteArray jpeg = m_encoders[line].jpeg(picture);
    if (jpeg.isEmpty())
        return;
    const QByteArray part =
        "X-Line: " + QByteArray::number(line) +
        "\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) +
        "\r\n\r\n" + jpeg + "\r\n--frame\r\n";
    for (Connection* c : viewers)
        c->socket->write(part);
}

int RemoteServer::picturesEncoded() const
{
    int encoded = 0;
    for (const auto& [line, encoder] : m_encoders)
        encoded += encoder.encoded();
    return encoded;
}

QByteArray RemoteServer::linesJson() const
{
    QJsonArray lines;
    for (int i = 0; i < m_lineStates.size(); ++i) {
        const RemoteLineState& state = m_lineStates[i];
        lines.append(QJsonObject{{QStringLiteral("line"), i + 1},
                                 {QStringLiteral("open"), state.open},
                                 {QStringLiteral("recording"), state.recording},
                                 {QStringLiteral("text"), state.text}});
    }
    return QJsonDocument(lines).toJson(QJsonDocument::Compact);
}

QByteArray RemoteServer::alarmsJson()
{
    QJsonArray alarms;
    for (const AlarmHistory::Alarm& alarm : m_alarms.recent()) {
        alarms.append(QJsonObject{{QStringLiteral("line"), alarm.line},
                                  {QStringLiteral("time"), alarm.when.toString(Qt::ISODate)}});
    }
    return QJsonDocument(alarms).toJson(QJsonDocument::Compact);
}

void RemoteServer::takeLineStates(const QList<RemoteLineState>& states)
{
    if (states == m_lineStates)
        return;
    m_lineStates = states;
    const QByteArray json = linesJson();
    for (const auto& [socket, c] : m_connections) {
        if (c->kind == Kind::Events)
            sendEvent(*c, "lines", json);
    }
}

void RemoteServer::takeAlarm(int line, const QDateTime& when)
{
    if (line < 1 || line > m_config.lineCount)
        return;
    m_alarms.add(when, line);
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("line"), line},
                                  {QStringLiteral("time"), when.toString(Qt::ISODate)}})
            .toJson(QJsonDocument::Compact);
    for (const auto& [socket, c] : m_connections) {
        if (c->kind == Kind::Events)
            sendEvent(*c, "alarm", json);
    }
}

void RemoteServer::filesList(Connection& c)
{
    const auto array = [](const QFileInfoList& files) {
        QJsonArray list;
        for (const QFileInfo& file : files) {
            list.append(
                QJsonObject{{QStringLiteral("name"), file.fileName()},
                            {QStringLiteral("size"), double(file.size())},
                            {QStringLiteral("time"), file.lastModified().toString(Qt::ISODate)}});
        }
        return list;
    };
    const QJsonObject object{
        {QStringLiteral("stores"), array(listed(m_config.videoFolder, kStorePatterns))},
        {QStringLiteral("recordings"), array(listed(m_config.videoFolder, kRecordingPatterns))},
        {QStringLiteral("photos"), array(listed(m_config.photoFolder, kPhotoPatterns))}};
    respond(c, 200, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void RemoteServer::download(Connection& c, const HttpRequest& request)
{
    const auto query = parseUrlEncoded(request.query);
    const QString kind = pairValue(query, QStringLiteral("kind"));
    const QString name = pairValue(query, QStringLiteral("name"));
    QFileInfoList files;
    if (kind == QStringLiteral("store"))
        files = listed(m_config.videoFolder, kStorePatterns);
    else if (kind == QStringLiteral("recording"))
        files = listed(m_config.videoFolder, kRecordingPatterns);
    else if (kind == QStringLiteral("photo"))
        files = listed(m_config.photoFolder, kPhotoPatterns);
    // The file is the listed one of exactly that name; the request's text
    // only picks it out.
    QString path;
    for (const QFileInfo& file : files) {
        if (file.fileName() == name) {
            path = file.absoluteFilePath();
            break;
        }
    }
    if (path.isEmpty() || name.isEmpty())
        return respond(c, 404, "text/plain; charset=utf-8", "没有这个文件\n");
    if (kind != QStringLiteral("store"))
        return sendFile(c, path, name, false);

    if (c.head)
        return respond(c, 405, "text/plain; charset=utf-8", "Method Not Allowed\n");
    if (m_export)
        return respond(c, 503, "text/plain; charset=utf-8", "正在导出另一个录像，请稍后再试\n",
                       {"Retry-After: 30"});
    if (!m_exportFolder) {
        m_exportFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                         QStringLiteral("/orvalo-remote-XXXXXX"));
        if (!m_exportFolder->isValid()) {
            m_exportFolder.reset();
            return respond(c, 500, "text/plain; charset=utf-8", "无法导出\n");
        }
    }
    static int exportNumber = 0;
    const QString out =
        m_exportFolder->filePath(QStringLiteral("export-%1.mp4").arg(++exportNumber));
    const QString downloadName = QFileInfo(name).completeBaseName() + QStringLiteral(".mp4");
    auto job = std::make_shared<ExportJob>();
    job->server = this;
    m_export = job;
    c.kind = Kind::Download;
    c.answered = true; // the answer comes when the export is done
    c.deadline->stop();
    QTcpSocket* socket = c.socket;
    QThreadPool::globalInstance()->start([job, socket, path, out, downloadName] {
        ExportOptions options;
        options.cancel = &job->cancel;
        const ExportResult result =
            exportFrameStore(path.toStdString(), out.toStdString(), options);
        const bool ok = result.ok();
        const QString why = result.error.text;
        const QMutexLocker lock(&job->mutex);
        if (!job->server) {
            QFile::remove(out);
            return;
        }
        RemoteServer* server = job->server;
        QMetaObject::invokeMethod(
            server,
            [server, job, socket, ok, out, downloadName, why] {
                server->exportDone(job, socket, ok, out, downloadName, why);
            },
            Qt::QueuedConnection);
    });
}

void RemoteServer::exportDone(const std::shared_ptr<ExportJob>& job, QTcpSocket* socket, bool ok,
                              const QString& out, const QString& name, const QString& why)
{
    if (m_export == job)
        m_export.reset();
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) {
        QFile::remove(out);
        return;
    }
    Connection& c = *found->second;
    if (!ok) {
        QFile::remove(out);
        return respond(c, 500, "text/plain; charset=utf-8",
                       QStringLiteral("导出失败：%1\n").arg(why).toUtf8());
    }
    sendFile(c, out, name, true);
}

void RemoteServer::sendFile(Connection& c, const QString& path, const QString& name,
                            bool removeAfter)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (removeAfter)
            QFile::remove(path);
        return respond(c, 404, "text/plain; charset=utf-8", "无法读取这个文件\n");
    }
    const QByteArray type = contentTypeOf(name);
    const bool inlineShown = type.startsWith("image/");
    const QByteArray disposition = QByteArray(inlineShown ? "inline" : "attachment") +
                                   "; filename*=UTF-8''" + QUrl::toPercentEncoding(name);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + QByteArray::number(file->size()) +
                            "\r\nContent-Disposition: " + disposition +
                            "\r\nConnection: close\r\n" + kSecurityHeaders + "\r\n";
    c.kind = Kind::Download;
    c.answered = true;
    c.deadline->stop();
    c.removeFile = removeAfter;
    c.file = std::move(file);
    c.lastProgress = m_clock();
    finish(c, 200);
    c.socket->write(head);
    if (c.head) {
        QTcpSocket* socket = c.socket;
        socket->disconnectFromHost();
        return;
    }
    pumpDownload(c);
}

void RemoteServer::pumpDownload(Connection& c)
{
    if (!c.file)
        return;
    while (c.socket->bytesToWrite() < 4 * kChunk && !c.file->atEnd()) {
        const QByteArray chunk = c.file->read(kChunk);
        if (chunk.isEmpty())
            break;
        c.socket->write(chunk);
    }
    if (c.file->atEnd() || c.file->error() != QFileDevice::NoError) {
        QTcpSocket* socket = c.socket;
        c.file->close();
        if (c.removeFile)
            c.file->remove();
        c.file.reset();
        c.kind = Kind::Plain;
        socket->disconnectFromHost(); // may drop the connection at once
    }
}

void RemoteServer::checkSessions()
{
    const std::int64_t now = m_clock();
    QList<QTcpSocket*> ended;
    for (const auto& [socket, c] : m_connections) {
        const bool lasting = c->kind == Kind::Stream || c->kind == Kind::Events ||
                             (c->kind == Kind::Download && c->file);
        if (!lasting)
            continue;
        const bool stalled = socket->bytesToWrite() > 0 && now - c->lastProgress > kStallMs;
        if (stalled || !m_sessions.find(c->session))
            ended << socket;
        else if (c->kind == Kind::Events)
            sendEvent(*c, "ping", "{}");
    }
    for (QTcpSocket* socket : ended)
        socket->abort();
}

} // namespace orvalo
