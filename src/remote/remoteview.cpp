#include "remote/remoteview.h"

#include "core/appstate.h"
#include "core/background.h"
#include "remote/alarmhistory.h"

#include <QCoreApplication>
#include <QThread>

namespace orvalo {

RemoteView::RemoteView(RemoteLineFeed* feed, QObject* parent) : QObject(parent), m_feed(feed)
{
    connect(&m_pictureTimer, &QTimer::timeout, this, &RemoteView::pullPictures);
    connect(&m_stateTimer, &QTimer::timeout, this, &RemoteView::pushStates);
    if (m_feed) {
        m_feed->setAlarmHandler([this](int line) {
            const QDateTime when = m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
            if (!m_server) {
                // Off: the alarm goes into the file for when the view
                // comes on, on a worker (disk work).
                runInBackground(
                    this,
                    [path = alarmFile(), lines = m_feed->lineCount(), when, line,
                     clock = m_wallClock] {
                        AlarmHistory::appendTo(path, lines, when, line, clock);
                    },
                    [] {});
                return;
            }
            RemoteServer* server = m_server;
            QMetaObject::invokeMethod(
                server, [server, line, when] { server->takeAlarm(line, when); },
                Qt::QueuedConnection);
        });
    }
}

RemoteView::~RemoteView()
{
    stop();
    if (m_feed)
        m_feed->setAlarmHandler({});
}

QString RemoteView::alarmFile() const
{
    if (!m_alarmFile.isEmpty() || appState().runDirectory.isEmpty())
        return m_alarmFile;
    return appState().runDirectory + QStringLiteral("/remote-view-alarms.txt");
}

QString RemoteView::url() const
{
    if (m_state != State::On)
        return {};
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                             : m_address.toString();
    return QStringLiteral("https://%1:%2/").arg(host).arg(m_port);
}

void RemoteView::setState(State state, const QString& error)
{
    m_state = state;
    m_error = error;
    emit stateChanged();
}

void RemoteView::stop()
{
    ++m_generation;
    m_pictureTimer.stop();
    m_stateTimer.stop();
    if (m_watched != 0 && m_feed)
        m_feed->picturesUnwatched();
    m_watched = 0;
    m_sentStates.clear();
    if (m_thread) {
        // The server is deleted on its own thread (its sockets live there)
        // as the thread ends. Closing sockets takes no time worth a worker
        // of its own.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_server = nullptr;
        qInfo().noquote() << QStringLiteral("远程查看：已关闭");
    }
    m_port = 0;
    m_redirectPort = 0;
    if (m_state != State::Off)
        setState(State::Off);
}

void RemoteView::apply(const RemoteViewSettings& settings)
{
    stop();
    if (!settings.enabled)
        return;
    if (settings.passwordHash.isEmpty())
        return setState(State::Failed, QStringLiteral("远程查看没有开启：请先设置密码。"));

    RemoteServerConfig config;
    if (m_addressOverride) {
        config.address = *m_addressOverride;
    } else if (settings.lanOnly) {
        const std::optional<QNetworkAddressEntry> entry = homeNetworkEntry();
        if (!entry)
            return setState(State::Failed, QStringLiteral("远程查看没有开启：本机没有连接家庭网络"
                                                          "（没有找到局域网地址）。"));
        config.address = entry->ip();
        config.network = entry;
    } else {
        config.address = QHostAddress::Any;
    }
    config.port = quint16(settings.port);
    config.redirectPort = quint16(settings.redirectPort);
    config.identityFolder = appState().runDirectory;
    config.passwordHash = settings.passwordHash;
    config.photoFolder = appState().photoFolder;
    config.videoFolder = appState().videoFolder;
    config.lineCount = m_feed ? m_feed->lineCount() : 0;
    config.clock = m_clock;
    config.wallClock = m_wallClock;
    config.alarmFile = alarmFile();
    config.requestMs = m_requestMs;

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("remote-view"));
    m_server = new RemoteServer(config);
    m_server->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    connect(m_server, &RemoteServer::watchedLinesChanged, this, &RemoteView::watchedChanged);
    m_thread->start();
    setState(State::Starting);

    const int generation = ++m_generation;
    QPointer<RemoteView> self(this);
    RemoteServer* server = m_server;
    QMetaObject::invokeMethod(server, [self, server, generation] {
        Error error;
        const bool started = server->start(&error);
        const QString fingerprint = server->fingerprint();
        const QHostAddress address = server->address();
        const quint16 port = server->port();
        const quint16 redirect = server->redirectPort();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, started, error, fingerprint, address, port, redirect] {
                if (!self || self->m_generation != generation)
                    return;
                if (!started) {
                    self->stop();
                    return self->setState(State::Failed, error.text);
                }
                self->m_fingerprint = fingerprint;
                self->m_address = address;
                self->m_port = port;
                self->m_redirectPort = redirect;
                self->m_stateTimer.start(kStateMs);
                qInfo().noquote() << QStringLiteral("远程查看：已开启 %1").arg(self->url());
                self->setState(State::On);
                self->pushStates();
            },
            Qt::QueuedConnection);
    });
}

void RemoteView::watchedChanged(quint32 lines)
{
    if (!m_server)
        return;
    m_watched = lines;
    if (lines != 0 && !m_pictureTimer.isActive()) {
        m_pictureTimer.start(kPictureMs);
        pullPictures();
    } else if (lines == 0) {
        m_pictureTimer.stop();
        if (m_feed)
            m_feed->picturesUnwatched();
    }
}

void RemoteView::pullPictures()
{
    if (!m_server || !m_feed)
        return;
    for (int line = 1; line <= m_feed->lineCount(); ++line) {
        if ((m_watched & (1u << (line - 1))) == 0)
            continue;
        const RemotePicture picture = m_feed->picture(line, kPictureMs);
        if (picture.isNull())
            continue;
        RemoteServer* server = m_server;
        QMetaObject::invokeMethod(
            server, [server, line, picture] { server->takePicture(line, picture); },
            Qt::QueuedConnection);
    }
}

void RemoteView::pushStates()
{
    if (!m_server || !m_feed)
        return;
    QList<RemoteLineState> states;
    for (int line = 1; line <= m_feed->lineCount(); ++line)
        states << m_feed->state(line);
    if (states == m_sentStates)
        return;
    m_sentStates = states;
    QMetaObject::invokeMethod(m_server, "takeLineStates", Qt::QueuedConnection,
                              Q_ARG(QList<orvalo::RemoteLineState>, states));
}

} // namespace orvalo
