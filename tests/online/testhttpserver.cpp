#include "testhttpserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace orvalo::test {

QByteArray SeenRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

int SeenRequest::headerCount(const QByteArray& name) const
{
    int n = 0;
    for (const auto& h : headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0;
    return n;
}

// The server's working part, on the server thread.
class ServerCore : public QObject {
public:
    explicit ServerCore(TestHttpServer* owner) : m_owner(owner) {}

    quint16 listen(TestHttpServer::Transport transport)
    {
        if (transport == TestHttpServer::Transport::SelfSignedTls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(selfSignedConfiguration());
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++m_owner->m_connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this,
                        [this](qint64 n) { m_owner->m_bytesSent += n; });
            }
        });
        return m_server->serverPort();
    }

private:
    static QSslConfiguration selfSignedConfiguration()
    {
        const QString folder = QStringLiteral(ORVALO_SOURCE_DIR "/tests/online/tls/");
        QFile certificate(folder + QStringLiteral("selfsigned.crt"));
        QFile key(folder + QStringLiteral("selfsigned.key"));
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        SeenRequest request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return; // the body is still coming
        request.body = buffer.mid(headEnd + 4, length);
        m_buffers.remove(socket);
        m_owner->record(request);
        const TestHttpServer::Handler handler = m_owner->handler();
        answer(socket, handler ? handler(request) : ServerAnswer::ok("ok"));
    }

    static QByteArray head(const ServerAnswer& a)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        for (const QByteArray& line : a.headerLines)
            text += line + "\r\n";
        if (!a.endless) {
            const qint64 length = a.claimedLength >= 0 ? a.claimedLength : a.body.size();
            text += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        return text + "Connection: close\r\n\r\n";
    }

    void answer(QTcpSocket* socket, const ServerAnswer& a)
    {
        if (a.silent)
            return;
        QPointer<QTcpSocket> guarded(socket);
        if (a.endless) {
            // Keeps about two chunks queued: whatever the client takes is
            // replaced at once, for as long as it stays connected.
            const QByteArray chunk(64 * 1024, 'x');
            socket->write(head(a));
            socket->write(chunk);
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
                if (socket->bytesToWrite() < chunk.size())
                    socket->write(chunk);
            });
            return;
        }
        if (a.dribble) {
            socket->write(head(a));
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = a.body] {
                if (*sent < body.size())
                    socket->write(body.mid((*sent)++, 1));
                if (*sent == body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(1000);
            return;
        }
        const QByteArray all = head(a) + a.body;
        QTimer::singleShot(a.delayMs, this, [guarded, all] {
            if (!guarded)
                return;
            guarded->write(all);
            guarded->disconnectFromHost();
        });
    }

    TestHttpServer* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

TestHttpServer::TestHttpServer(Transport transport) : m_transport(transport)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    m_core = new ServerCore(this);
    m_core->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_core, [this] { m_port = m_core->listen(m_transport); }, Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer()
{
    m_thread->quit(); // the core and its sockets go with the thread
    m_thread->wait();
    delete m_thread;
}

QString TestHttpServer::url(const QString& path) const
{
    const QString scheme =
        m_transport == Transport::Plain ? QStringLiteral("http") : QStringLiteral("https");
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(m_port) + path;
}

void TestHttpServer::setHandler(Handler handler)
{
    QMutexLocker locker(&m_lock);
    m_handler = std::move(handler);
}

TestHttpServer::Handler TestHttpServer::handler() const
{
    QMutexLocker locker(&m_lock);
    return m_handler;
}

void TestHttpServer::record(const SeenRequest& request)
{
    QMutexLocker locker(&m_lock);
    m_requests.append(request);
    m_arrived.wakeAll();
}

QList<SeenRequest> TestHttpServer::requests() const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

int TestHttpServer::requestCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_requests.size());
}

bool TestHttpServer::waitForRequests(int count, int ms) const
{
    QDeadlineTimer deadline(ms);
    QMutexLocker locker(&m_lock);
    while (m_requests.size() < count) {
        if (!m_arrived.wait(&m_lock, deadline))
            return m_requests.size() >= count;
    }
    return true;
}

} // namespace orvalo::test
