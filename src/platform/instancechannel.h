// InstanceChannel: how a second start of the program reaches the copy that
// already runs with the same run directory, on any desktop (X11, Wayland)
// and whoever holds F9. The running copy listens on a local socket in the
// user's runtime folder (XDG_RUNTIME_DIR, which only the user may enter; the
// socket itself is the user's only), named after the run directory like the
// instance lock. A second start connects, says "show" and waits a moment for
// "ok"; the running copy then brings its main window forward.
//
// Nothing else is understood: a peer that says anything else, says too
// much, or says nothing within the time-out is dropped.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace orvalo {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The running copy (holding the instance lock): listens for later
    // starts. A socket left by a copy that ended without closing it is
    // replaced. False when the socket cannot be made (the reason in
    // errorText()); the program runs on without it.
    bool listen(const QString& runDirectory);
    QString errorText() const { return m_errorText; }

    // A second start: asks the running copy to show its window. True when
    // it answered within `timeoutMs`.
    static bool askToShow(const QString& runDirectory, int timeoutMs = 2000);

    // Where the socket of `runDirectory` lives.
    static QString socketPath(const QString& runDirectory);

signals:
    // A later start asked for the main window.
    void showRequested();

private:
    void onNewConnection();
    void onReadable(QLocalSocket* peer);

    QLocalServer* m_server = nullptr;
    QString m_errorText;
};

} // namespace orvalo
