// Raw HTTP over TLS against the remote view, as a phone's browser would
// speak it, for the remote view's tests. The server's self-signed
// certificate is accepted only when its fingerprint is the one the program
// reports.
#pragma once

#include "remote/serveridentity.h"
#include "support/testwaits.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace orvalo::test {

struct Reply {
    bool connected = false; // the connection (and the handshake) was made
    bool closed = false;    // the server ended the connection
    QByteArray raw;         // everything the server sent
    int status = 0;
    QByteArray head;
    QByteArray body;

    // The value of the first header `name` (any case); empty when missing.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    void parse()
    {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        head = end < 0 ? raw : raw.left(end);
        body = end < 0 ? QByteArray() : raw.mid(end + 4);
        if (head.startsWith("HTTP/1.1 "))
            status = head.mid(9, 3).toInt();
    }
};

class RemoteClient {
public:
    RemoteClient(QHostAddress address, quint16 port, QString fingerprint)
        : m_address(std::move(address)), m_port(port), m_fingerprint(std::move(fingerprint))
    {}

    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(m_port); }
    QByteArray origin() const { return "https://" + host(); }

    // A TLS connection whose certificate is the expected one; null when the
    // handshake fails or the certificate is another.
    std::unique_ptr<QSslSocket> open(QString* seenFingerprint = nullptr)
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket* raw = socket.get();
        QString seen;
        QObject::connect(raw, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), raw,
                         [raw, this, &seen](const QList<QSslError>&) {
                             seen = certificateFingerprint(raw->peerCertificate());
                             if (seen == m_fingerprint)
                                 raw->ignoreSslErrors();
                         });
        socket->connectToHostEncrypted(m_address.toString(), m_port);
        waitUntil(
            [raw] {
                return raw->isEncrypted() || raw->state() == QAbstractSocket::UnconnectedState;
            },
            20000);
        if (seenFingerprint)
            *seenFingerprint = seen;
        if (!socket->isEncrypted())
            return nullptr;
        return socket;
    }

    // Sends `request` and reads until the server closes the connection.
    Reply exchange(const QByteArray& request)
    {
        Reply reply;
        std::unique_ptr<QSslSocket> socket = open();
        if (!socket)
            return reply;
        reply.connected = true;
        socket->write(request);
        readToEnd(*socket, reply);
        return reply;
    }

    static void readToEnd(QAbstractSocket& socket, Reply& reply)
    {
        waitUntil(
            [&] {
                reply.raw += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        reply.raw += socket.readAll();
        reply.closed = socket.state() == QAbstractSocket::UnconnectedState;
        reply.parse();
    }

    QByteArray request(const QByteArray& method, const QByteArray& target,
                       const QByteArray& cookie = {}, const QByteArray& body = {},
                       const QList<QByteArray>& extra = {}) const
    {
        QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
        if (!cookie.isEmpty())
            text += "Cookie: orvalo_view=" + cookie + "\r\n";
        for (const QByteArray& header : extra)
            text += header + "\r\n";
        if (method == "POST")
            text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }

    Reply get(const QByteArray& target, const QByteArray& cookie = {})
    {
        return exchange(request("GET", target, cookie));
    }

    Reply login(const QByteArray& password)
    {
        return exchange(request("POST", "/login", {}, "password=" + password.toPercentEncoding(),
                                {"Origin: " + origin()}));
    }

    // The session cookie's value of a successful login.
    static QByteArray sessionOf(const Reply& reply)
    {
        const QByteArray cookie = reply.header("set-cookie");
        const qsizetype start = cookie.indexOf('=') + 1;
        return cookie.mid(start, cookie.indexOf(';') - start);
    }

private:
    QHostAddress m_address;
    quint16 m_port;
    QString m_fingerprint;
};

// Whether something accepts TCP connections at 127.0.0.1:`port`.
inline bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    waitUntil(
        [&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000);
    return socket.state() == QAbstractSocket::ConnectedState;
}

// A port nothing listens on just now.
inline quint16 freePort()
{
    QTcpSocket probe;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace orvalo::test
