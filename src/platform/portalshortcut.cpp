#include "platform/portalshortcut.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace orvalo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The path of the request object the portal makes for a call with
// `token`: the caller's unique name without its ':' and with '_' for '.'.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// A session handle as the portal gives it: an object path or a string.
QString handleText(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

PortalShortcut::PortalShortcut(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
}

PortalShortcut::~PortalShortcut()
{
    stopWatchingRequest();
    if (!m_session.isEmpty()) {
        // The session (and with it the shortcut) ends with the program.
        m_bus.send(QDBusMessage::createMethodCall(kService, m_session,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    }
}

QString PortalShortcut::nextToken()
{
    return QStringLiteral("orvalo%1_%2").arg(reinterpret_cast<quintptr>(this)).arg(++m_tokens);
}

void PortalShortcut::fail(const QString& why)
{
    stopWatchingRequest();
    m_step = Step::Failed;
    emit unavailable(why);
}

void PortalShortcut::bind(const QString& id, const QString& description,
                          const QString& preferredTrigger)
{
    if (m_step != Step::Idle && m_step != Step::Failed)
        return;
    m_id = id;
    m_description = description;
    m_trigger = preferredTrigger;
    if (!m_bus.isConnected()) {
        fail(QStringLiteral("没有会话总线"));
        return;
    }
    // A portal without this interface answers the property question with
    // an error; that is the test for "this desktop offers it".
    m_step = Step::AskingVersion;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << kInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (m_step != Step::AskingVersion)
            return;
        if (reply.isError() || reply.value().variant().toUInt() < 1) {
            fail(QStringLiteral("桌面没有全局快捷键服务"));
            return;
        }
        createSession();
    });
}

QString PortalShortcut::watchRequest(const QString& token)
{
    stopWatchingRequest();
    m_requestPath = requestPath(m_bus, token);
    m_bus.connect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    return m_requestPath;
}

void PortalShortcut::stopWatchingRequest()
{
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalShortcut::createSession()
{
    m_step = Step::CreatingSession;
    const QString token = nextToken();
    watchRequest(token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError() && m_step == Step::CreatingSession)
            fail(QStringLiteral("全局快捷键服务拒绝了请求：") + w->error().message());
    });
}

void PortalShortcut::bindShortcut()
{
    m_step = Step::Binding;
    const QString token = nextToken();
    watchRequest(token);
    const QList<PortalShortcutEntry> shortcuts{
        {m_id,
         {{QStringLiteral("description"), m_description},
          {QStringLiteral("preferred_trigger"), m_trigger}}}};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError() && m_step == Step::Binding)
            fail(QStringLiteral("全局快捷键服务拒绝了请求：") + w->error().message());
    });
}

void PortalShortcut::onResponse(uint response, const QVariantMap& results)
{
    stopWatchingRequest();
    if (response != 0) { // 1: the user said no, 2: ended otherwise
        fail(QStringLiteral("全局快捷键未被允许"));
        return;
    }
    if (m_step == Step::CreatingSession) {
        m_session = handleText(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            fail(QStringLiteral("全局快捷键服务没有给出会话"));
            return;
        }
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bindShortcut();
    } else if (m_step == Step::Binding) {
        m_step = Step::Bound;
        emit bound();
    }
}

void PortalShortcut::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                 const QVariantMap&)
{
    if (m_step == Step::Bound && session.path() == m_session && id == m_id)
        emit activated();
}

} // namespace orvalo
