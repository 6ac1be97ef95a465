// The shortcut bound through the desktop's global-shortcuts portal. Debian 12
// ships no implementation of that portal, so a stand-in service speaks its
// protocol (the Desktop object, request objects answering with Response
// signals, Activated signals) on a private bus of a real dbus-daemon; the
// program's side runs unchanged.
#include "platform/portalshortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString senderPart(const QString& uniqueName)
{
    QString sender = uniqueName.mid(uniqueName.startsWith(QLatin1Char(':')) ? 1 : 0);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

} // namespace

// What a desktop's portal does for GlobalShortcuts, as far as the program
// uses it.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    uint version() const { return 1; }

    uint bindAnswer = 0; // 0 granted, 1 refused by the user
    QList<PortalShortcutEntry> bound;
    QString session;

    // Sends Activated as the desktop does when the user presses the keys.
    void activate(const QString& sessionPath, const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1)
               << QVariantMap();
        m_bus.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        const QString sender = senderPart(message.service());
        session = kPath + QStringLiteral("/session/") + sender + QLatin1Char('/') +
                  options.value(QStringLiteral("session_handle_token")).toString();
        return answerLater(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionPath,
                                  const QList<orvalo::PortalShortcutEntry>& shortcuts,
                                  const QString&, const QVariantMap& options,
                                  const QDBusMessage& message)
    {
        if (sessionPath.path() == session)
            bound = shortcuts;
        return answerLater(message, options, bindAnswer, {});
    }

private:
    // The request object's path, and its Response once the call has returned.
    QDBusObjectPath answerLater(const QDBusMessage& message, const QVariantMap& options,
                                uint response, const QVariantMap& results)
    {
        const QString request = kPath + QStringLiteral("/request/") +
                                senderPart(message.service()) + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

namespace {

// A private session bus for one test.
class PortalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }
    void TearDown() override
    {
        m_portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection bus(const QString& name)
    {
        return QDBusConnection::connectToBus(m_address, name);
    }
    // Puts the stand-in portal on the bus.
    StandInPortal& startPortal()
    {
        QDBusConnection connection = bus(QStringLiteral("portal"));
        m_portal = std::make_unique<StandInPortal>(connection);
        EXPECT_TRUE(connection.registerObject(kPath, m_portal.get(),
                                              QDBusConnection::ExportAllSlots |
                                                  QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        return *m_portal;
    }

    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<StandInPortal> m_portal;
};

TEST_F(PortalShortcutTest, BindsF9AndReportsOnlyItsOwnActivations)
{
    StandInPortal& portal = startPortal();
    PortalShortcut shortcut(bus(QStringLiteral("program")));
    QSignalSpy bound(&shortcut, &PortalShortcut::bound);
    QSignalSpy unavailable(&shortcut, &PortalShortcut::unavailable);
    QSignalSpy activated(&shortcut, &PortalShortcut::activated);
    shortcut.bind(QStringLiteral("show-hide"), QStringLiteral("显示或隐藏主窗口"),
                  QStringLiteral("F9"));
    ASSERT_TRUE(bound.wait(10000)) << unavailable.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(shortcut.isBound());
    ASSERT_EQ(portal.bound.size(), 1);
    EXPECT_EQ(portal.bound[0].id, QStringLiteral("show-hide"));
    EXPECT_EQ(portal.bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("F9"));
    EXPECT_EQ(portal.bound[0].properties.value(QStringLiteral("description")).toString(),
              QStringLiteral("显示或隐藏主窗口"));

    portal.activate(portal.session, QStringLiteral("show-hide"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }, 10000));
    // Another shortcut, another session: not ours. Signals arrive in order,
    // so once the last one is seen the two before it were passed over.
    portal.activate(portal.session, QStringLiteral("something-else"));
    portal.activate(portal.session + QStringLiteral("x"), QStringLiteral("show-hide"));
    portal.activate(portal.session, QStringLiteral("show-hide"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.size() >= 2; }, 10000));
    EXPECT_EQ(activated.size(), 2);
    EXPECT_TRUE(unavailable.isEmpty());
}

TEST_F(PortalShortcutTest, WithoutAGrantedShortcutItSaysUnavailable)
{
    struct Case {
        const char* name;
        bool portalOnBus;
        uint bindAnswer;
    };
    const Case cases[] = {
        {"no portal on the bus", false, 0},
        {"the user refuses the shortcut", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portalOnBus && !m_portal)
            startPortal().bindAnswer = c.bindAnswer;
        PortalShortcut shortcut(bus(QStringLiteral("program")));
        QSignalSpy bound(&shortcut, &PortalShortcut::bound);
        QSignalSpy unavailable(&shortcut, &PortalShortcut::unavailable);
        shortcut.bind(QStringLiteral("show-hide"), QStringLiteral("显示或隐藏主窗口"),
                      QStringLiteral("F9"));
        EXPECT_TRUE(unavailable.wait(10000));
        EXPECT_TRUE(bound.isEmpty());
        EXPECT_FALSE(shortcut.isBound());
    }
}

} // namespace

#include "portalshortcut_test.moc"
