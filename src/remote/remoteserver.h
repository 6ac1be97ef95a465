// RemoteServer: the remote view's HTTPS server. A small HTTP/1.1 server of
// our own on QSslServer (Qt HttpServer 6.4 sets no bound on a request's
// header count or size nor on a client that sends slowly, and keeps no
// response open for a picture stream): one request per connection, every
// request read with the limits of httpmessage.h within a time limit of the
// connection, at most kMaxConnections at once (kMaxPerAddress from one
// address), and only from the home network when the server listens there.
//
// What it serves: the login page, the pages of the view (Qt resources
// under :/remote), each line's picture as a multipart JPEG stream, the
// lines' state and the alarms of the last 24 hours as server-sent events,
// and the lists of stores, recordings and photos with their downloads (a
// store is exported to MP4 first). Every file a request names is looked up
// by its exact name in a fresh listing of its folder; a name from a
// request is never joined onto a folder.
//
// Threads: a RemoteServer lives on a thread of its own (RemoteView makes
// it); every method and slot runs there. Pictures come from the UI thread
// (takePicture) as the line already has them, only for lines somebody
// watches (watchedLines): a camera's own JPEG is passed on as it came, any
// other picture is encoded to JPEG here, once per picture whoever watches.
// The alarms of the last day are kept in a file (alarmhistory.h), read
// when the server starts. A store's export runs on Qt's thread pool. The
// password is checked here.
#pragma once

#include "core/error.h"
#include "remote/accessguard.h"
#include "remote/alarmhistory.h"
#include "remote/httpmessage.h"
#include "remote/remotepicture.h"
#include "remote/serveridentity.h"

#include <QDateTime>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>

class QSslServer;
class QTcpServer;
class QTcpSocket;
class QTemporaryDir;
class QTimer;

namespace orvalo {

// What a line shows in the view: its source, whether it records, its last
// alarm.
struct RemoteLineState {
    bool open = false;      // a source is connected
    bool recording = false; // the line writes a frame store now
    QString text;           // a short Chinese state, as the window says it
    friend bool operator==(const RemoteLineState&, const RemoteLineState&) = default;
};

struct RemoteServerConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;             // 0: any free port (tests)
    quint16 redirectPort = 0;     // plain HTTP, redirects only; 0: none
    bool redirectAnyPort = false; // tests: a redirect server on a free port
    // When set, only peers inside this network (and this machine) connect.
    std::optional<QNetworkAddressEntry> network;
    QString identityFolder; // where the certificate is kept
    QString passwordHash;   // crypto_pwhash_str; empty: nobody logs in
    QString photoFolder;
    QString videoFolder;
    int lineCount = 6;
    int requestMs = 10'000;               // a whole request, from the connection on
    RemoteClock clock;                    // steady milliseconds; a steady clock when empty
    QString alarmFile;                    // the alarms of the last day; empty: kept in memory only
    std::function<QDateTime()> wallClock; // the time of day; the system's when empty
};

class RemoteServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandshakeMs = 5'000; // the TLS handshake
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxPerAddress = 12;
    static constexpr qint64 kStreamBacklog = 512 * 1024; // a slower viewer skips pictures

    explicit RemoteServer(RemoteServerConfig config);
    ~RemoteServer() override;

    // Loads or makes the certificate and listens; false with `error`.
    bool start(Error* error);
    quint16 port() const;
    quint16 redirectPort() const;
    QHostAddress address() const;
    QString fingerprint() const { return m_fingerprint; }
    // Bit n-1: somebody watches line n.
    quint32 watchedLines() const { return m_watched; }
    // Pictures encoded here so far (the rest went out as the camera made them).
    int picturesEncoded() const;

public slots:
    // A picture of line `line` (1-based) for those who watch it.
    void takePicture(int line, const orvalo::RemotePicture& picture);
    void takeLineStates(const QList<orvalo::RemoteLineState>& states);
    // An alarm on `line` at `when`.
    void takeAlarm(int line, const QDateTime& when);

signals:
    void watchedLinesChanged(quint32 lines);
    // Every request: the peer, what it asked and the status it got
    // (0: the connection was dropped before a request).
    void requestDone(const QString& peer, const QByteArray& method, const QByteArray& path,
                     int status);

private:
    struct Connection;
    struct ExportJob;
    enum class Kind { Plain, Redirect, Stream, Events, Download };

    void acceptSecure();
    void acceptRedirect();
    void adopt(QTcpSocket* socket, bool redirect);
    void readFrom(QTcpSocket* socket);
    void dispatch(Connection& c);
    void answerRedirect(Connection& c);
    void route(Connection& c, const HttpRequest& request);
    bool peerAllowed(const QHostAddress& peer) const;
    int connectionsFrom(const QHostAddress& peer) const;

    // Responses; each closes the connection after its body (streams excepted).
    void respond(Connection& c, int status, const QByteArray& type, const QByteArray& body,
                 const QList<QByteArray>& extraHeaders = {});
    void respondResource(Connection& c, const QString& name, const QByteArray& type);
    void redirectTo(Connection& c, const QByteArray& location,
                    const QList<QByteArray>& extraHeaders = {});
    void finish(Connection& c, int status);
    void drop(QTcpSocket* socket);

    void login(Connection& c, const HttpRequest& request);
    void logout(Connection& c, const HttpRequest& request);
    bool sameOrigin(const HttpRequest& request) const;
    const SessionStore::Session* sessionOf(const HttpRequest& request);

    void startStream(Connection& c, int line);
    void startEvents(Connection& c);
    void sendEvent(Connection& c, const QByteArray& event, const QByteArray& data);
    QByteArray linesJson() const;
    QByteArray alarmsJson();
    void filesList(Connection& c);
    void download(Connection& c, const HttpRequest& request);
    void exportDone(const std::shared_ptr<ExportJob>& job, QTcpSocket* socket, bool ok,
                    const QString& out, const QString& name, const QString& why);
    void sendFile(Connection& c, const QString& path, const QString& name, bool removeAfter);
    void pumpDownload(Connection& c);
    void updateWatched();
    void checkSessions();

    const RemoteServerConfig m_config;
    RemoteClock m_clock;
    QSslServer* m_server = nullptr;
    QTcpServer* m_redirect = nullptr;
    QTimer* m_housekeeping = nullptr;
    QString m_fingerprint;
    LoginGuard m_guard;
    SessionStore m_sessions;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    QList<RemoteLineState> m_lineStates;
    AlarmHistory m_alarms;
    std::map<int, RemotePictureEncoder> m_encoders; // by line
    quint32 m_watched = 0;
    std::unique_ptr<QTemporaryDir> m_exportFolder; // made when first needed
    // The export under way, if any (shared with its pool thread).
    std::shared_ptr<ExportJob> m_export;
};

} // namespace orvalo

Q_DECLARE_METATYPE(orvalo::RemoteLineState)
