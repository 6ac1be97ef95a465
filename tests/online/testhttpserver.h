// A small real HTTP/1.1 server on 127.0.0.1 for the online tests. It runs on
// its own thread, so it answers while the test thread waits inside a request,
// records every request it receives, and answers as the test's handler says:
// at once, late, never, one byte a second, or without end. It can also speak
// TLS with a self-signed certificate (tls/selfsigned.*) that no client trusts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace orvalo::test {

struct SeenRequest {
    QByteArray method;
    QByteArray target; // as sent: "/a/b.txt?x=1", or a full URL through a proxy
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;

    // The first value of a header (name compared in any case); empty if none.
    QByteArray header(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
};

struct ServerAnswer {
    int status = 200;
    QByteArray reason = "OK";
    QList<QByteArray> headerLines; // "Name: value", without line ends
    QByteArray body;
    int delayMs = 0;      // wait this long before answering
    bool silent = false;  // accept the request and never answer
    bool dribble = false; // send the headers, then one byte of the body a second
    bool endless = false; // send the headers (no length), then bytes as fast as they go, forever
    qint64 claimedLength = -1; // the Content-Length to announce; -1: the body's own

    static ServerAnswer ok(const QByteArray& body) { return ServerAnswer{200, "OK", {}, body}; }
};

class ServerCore;

class TestHttpServer {
public:
    // Called on the server's thread for each request.
    using Handler = std::function<ServerAnswer(const SeenRequest&)>;

    enum class Transport { Plain, SelfSignedTls };

    // Listens on 127.0.0.1 at a free port; answers "ok" until told otherwise.
    explicit TestHttpServer(Transport transport = Transport::Plain);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path ("https://" for the TLS server)
    QString url(const QString& path = QStringLiteral("/")) const;
    void setHandler(Handler handler);

    QList<SeenRequest> requests() const;
    int requestCount() const;
    // Waits (without an event loop: the server has its own thread) until at
    // least `count` requests came in.
    bool waitForRequests(int count, int ms) const;
    // Bytes written to clients so far, headers included. Any thread.
    qint64 bytesSent() const { return m_bytesSent.load(); }
    // Connections accepted so far (also those that never made a request).
    int connectionCount() const { return m_connections.load(); }

private:
    friend class ServerCore;
    void record(const SeenRequest& request);
    Handler handler() const;

    mutable QMutex m_lock; // guards the three fields below; test and server threads
    mutable QWaitCondition m_arrived;
    QList<SeenRequest> m_requests;
    Handler m_handler;

    QThread* m_thread = nullptr;
    ServerCore* m_core = nullptr; // lives on m_thread
    quint16 m_port = 0;
    Transport m_transport;
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<int> m_connections{0};
};

} // namespace orvalo::test
