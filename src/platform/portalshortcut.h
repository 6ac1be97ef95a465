// A global shortcut through the desktop's portal
// (org.freedesktop.portal.GlobalShortcuts), for Wayland desktops, where an
// X11 key grab only sees keys while one of our windows has the focus.
//
// The portal speaks in requests: each call returns at once, and its answer
// comes later as a Response signal on a request object whose path the
// caller can predict from its bus name and a token of its own. The
// sequence here is: ask for the interface's version (is there a portal?),
// CreateSession, BindShortcuts; then Activated signals of that session and
// shortcut are reported. Every step is asynchronous, so nothing here waits
// on the UI thread; without a portal, unavailable() is all that happens.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace orvalo {

// One entry of BindShortcuts' a(sa{sv}): the shortcut's id and its
// properties ("description", "preferred_trigger").
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry);

class PortalShortcut : public QObject {
    Q_OBJECT
public:
    explicit PortalShortcut(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~PortalShortcut() override;

    // Asks the portal for one shortcut; bound() or unavailable() follows.
    // `preferredTrigger` in the portal's form ("F9", "CTRL+a").
    void bind(const QString& id, const QString& description, const QString& preferredTrigger);
    bool isBound() const { return m_step == Step::Bound; }

signals:
    void bound();
    void unavailable(const QString& why);
    void activated();

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    enum class Step { Idle, AskingVersion, CreatingSession, Binding, Bound, Failed };

    void createSession();
    void bindShortcut();
    // Listens for the Response of the request made with `token`, before the
    // request itself is sent (the answer may come before the call returns).
    QString watchRequest(const QString& token);
    void stopWatchingRequest();
    void fail(const QString& why);
    QString nextToken();

    QDBusConnection m_bus;
    Step m_step = Step::Idle;
    QString m_id;
    QString m_description;
    QString m_trigger;
    QString m_requestPath;
    QString m_session;
    int m_tokens = 0;
};

} // namespace orvalo

Q_DECLARE_METATYPE(orvalo::PortalShortcutEntry)
