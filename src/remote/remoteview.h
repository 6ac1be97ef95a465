// RemoteView: the remote view as the program switches it on and off. It
// owns the server's thread and the RemoteServer on it, starts and stops
// them as the settings say (no restart of the program), and feeds the
// server what the surveillance lines show.
//
// Pictures are taken only for lines somebody watches, at kPictureMs (five
// a second), from a RemoteLineFeed on the UI thread: references to what the
// line's capture already has (the camera's JPEG or the newest decoded
// picture; no pixels copied, nothing decoded or drawn for the view); the
// server's thread passes a camera's JPEG on or encodes. With nobody
// watching, no picture is taken and nothing is encoded. The lines' states
// are looked at once a second while the view is on (the page shows them
// beside the pictures); alarms come as the feed reports them and are kept
// for a day in the program's folder (alarmhistory.h).
//
// UI thread. Starting (the certificate may be made) and stopping run on
// the server's thread; stateChanged tells when they are done.
#pragma once

#include "remote/remoteserver.h"
#include "remote/remotesettings.h"

#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QThread;

namespace orvalo {

// What the view shows of the surveillance lines. UI thread.
class RemoteLineFeed {
public:
    virtual ~RemoteLineFeed() = default;
    virtual int lineCount() const = 0;
    // The newest picture of line `line` (1-based) for the view, at most
    // every `periodMs`; null when it has none or none newer than the last
    // one asked for.
    virtual RemotePicture picture(int line, int periodMs) = 0;
    // Nobody watches any more: what the feed holds of the pictures can go.
    virtual void picturesUnwatched() {}
    virtual RemoteLineState state(int line) = 0;
    // `handler(line)` is to be called on the UI thread at each alarm.
    virtual void setAlarmHandler(std::function<void(int line)> handler) = 0;
};

class RemoteView : public QObject {
    Q_OBJECT
public:
    static constexpr int kPictureMs = 200;
    static constexpr int kStateMs = 1000;

    enum class State { Off, Starting, On, Failed };

    // `feed` outlives the view (may be null: no lines).
    explicit RemoteView(RemoteLineFeed* feed, QObject* parent = nullptr);
    ~RemoteView() override;

    // Stops what runs and, when `settings` say on, starts anew with them.
    // Returns at once; stateChanged follows.
    void apply(const RemoteViewSettings& settings);
    void stop();

    // Tests: listen here instead of the home network's address, and the
    // server's clock.
    void setAddressOverride(const QHostAddress& address) { m_addressOverride = address; }
    void setClock(RemoteClock clock) { m_clock = std::move(clock); }
    void setWallClock(std::function<QDateTime()> clock) { m_wallClock = std::move(clock); }
    // Where the alarms of the last day are kept (also while the view is
    // off); the program's folder's file when empty.
    void setAlarmFile(const QString& path) { m_alarmFile = path; }
    QString alarmFile() const;
    void setRequestTimeout(int ms) { m_requestMs = ms; }

    State state() const { return m_state; }
    QString errorText() const { return m_error; }
    QString fingerprint() const { return m_fingerprint; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    quint16 redirectPort() const { return m_redirectPort; }
    // "https://address:port/" while on, else empty.
    QString url() const;
    // The running server (on its own thread), for its signals; null when off.
    RemoteServer* server() const { return m_server; }
    // Lines somebody watches (bit n-1 for line n).
    quint32 watchedLines() const { return m_watched; }

signals:
    void stateChanged();

private:
    void setState(State state, const QString& error = {});
    void pullPictures();
    void pushStates();
    void watchedChanged(quint32 lines);

    RemoteLineFeed* m_feed;
    std::optional<QHostAddress> m_addressOverride;
    RemoteClock m_clock;
    std::function<QDateTime()> m_wallClock;
    QString m_alarmFile;
    int m_requestMs = 10'000;
    QThread* m_thread = nullptr;
    RemoteServer* m_server = nullptr; // lives on m_thread
    int m_generation = 0;             // the start whose answer counts
    State m_state = State::Off;
    QString m_error;
    QString m_fingerprint;
    QHostAddress m_address;
    quint16 m_port = 0;
    quint16 m_redirectPort = 0;
    quint32 m_watched = 0;
    QList<RemoteLineState> m_sentStates;
    QTimer m_pictureTimer;
    QTimer m_stateTimer;
};

} // namespace orvalo
