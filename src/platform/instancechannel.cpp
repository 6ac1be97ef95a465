#include "platform/instancechannel.h"

#include "platform/instancelock.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace orvalo {

namespace {
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kOk = QByteArrayLiteral("ok\n");
// A peer has this long to say its word.
constexpr int kPeerTimeoutMs = 2000;
} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString InstanceChannel::socketPath(const QString& runDirectory)
{
    return InstanceLock::runtimeFile(runDirectory, QStringLiteral(".sock"));
}

bool InstanceChannel::listen(const QString& runDirectory)
{
    const QString path = socketPath(runDirectory);
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the instance lock, so a socket there is one that an
    // earlier copy left behind when it ended without closing it.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        m_errorText = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    return true;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { onReadable(peer); });
        // A peer that says nothing in time is dropped.
        QTimer::singleShot(kPeerTimeoutMs, peer, [peer] { peer->abort(); });
        if (peer->bytesAvailable() > 0)
            onReadable(peer);
    }
}

void InstanceChannel::onReadable(QLocalSocket* peer)
{
    if (peer->bytesAvailable() < kShow.size())
        return; // more to come
    const QByteArray word = peer->read(kShow.size());
    if (word != kShow || peer->bytesAvailable() > 0) {
        peer->abort();
        return;
    }
    peer->write(kOk);
    peer->flush();
    peer->disconnectFromServer();
    emit showRequested();
}

// Before the second start has a window: a short wait, bounded as a whole.
bool InstanceChannel::askToShow(const QString& runDirectory, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath(runDirectory));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (answer.size() < kOk.size() && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.read(kOk.size() - answer.size());
    return answer == kOk;
}

} // namespace orvalo
