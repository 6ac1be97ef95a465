// The "远程查看" section of the settings: what it refuses and says in the
// window, that the password is kept only as its hash, and that switching
// on and off takes effect at once.
#include "app/remoteviewpanel.h"
#include "app/settingswindow.h"
#include "remote/remoteview.h"

#include "core/inifile.h"
#include "remoteclient.h"
#include "skin/skinengine.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

class RemoteViewPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view.setAddressOverride(QHostAddress::LocalHost);
        m_panel = new RemoteViewPanel(m_view);
        m_panel->setAttribute(Qt::WA_DeleteOnClose, false);
        m_panel->show();
    }
    void TearDown() override { delete m_panel; }

    template <typename T> T* control(const char* name)
    {
        T* found = m_panel->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void fill(bool on, const QString& port, const QString& password, const QString& again)
    {
        control<QCheckBox>("开启远程查看")->setChecked(on);
        control<QLineEdit>("端口")->setText(port);
        control<QLineEdit>("密码")->setText(password);
        control<QLineEdit>("确认密码")->setText(again);
    }
    // Presses 应用 and waits until it is carried out or refused.
    bool apply()
    {
        QSignalSpy applied(m_panel, &RemoteViewPanel::applied);
        control<QPushButton>("应用")->click();
        EXPECT_TRUE(test::waitUntil([&] { return !applied.isEmpty(); }, 30000));
        return !applied.isEmpty() && applied.constFirst().at(0).toBool();
    }
    QByteArray settingsFile() const
    {
        QFile file(appState().settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::ScratchHome m_home;
    SkinEngine m_engine;
    RemoteView m_view{nullptr};
    RemoteViewPanel* m_panel = nullptr;
};

TEST_F(RemoteViewPanelTest, RefusesWhatCannotBeSavedAndSaysWhy)
{
    const QString port = QString::number(test::freePort());
    const struct {
        const char* name;
        bool on;
        QString port;
        QString password;
        QString again;
        QString said;
    } cases[] = {
        {"mismatch", true, port, "kitchen-2026", "kitchen-2027", "两次输入的密码不一致"},
        {"short", true, port, "short", "short", "密码太短"},
        {"no password", true, port, "", "", "请设置密码"},
        {"bad port", true, "80", "kitchen-2026", "kitchen-2026", "端口“80”不可用"},
        {"not a port", true, "8a", "kitchen-2026", "kitchen-2026", "端口“8a”不可用"},
    };
    for (const auto& c : cases) {
        fill(c.on, c.port, c.password, c.again);
        EXPECT_FALSE(apply()) << c.name;
        EXPECT_TRUE(control<QLabel>("提示")->text().contains(c.said))
            << c.name << ": " << control<QLabel>("提示")->text().toStdString();
        EXPECT_EQ(iniRead(appState().settingsPath, kRemoteViewSection, QStringLiteral("开启"),
                          QStringLiteral("(missing)")),
                  QStringLiteral("(missing)"))
            << c.name;
        EXPECT_EQ(m_view.state(), RemoteView::State::Off) << c.name;
    }
    EXPECT_FALSE(test::listening(port.toUShort()));
}

TEST_F(RemoteViewPanelTest, SwitchesOnAndOffAtOnceWithTheHashOnly)
{
    const quint16 port = test::freePort();
    const QString password = QStringLiteral("garage-door-2026");
    fill(true, QString::number(port), password, password);
    ASSERT_TRUE(apply());
    ASSERT_TRUE(test::waitUntil([this] { return m_view.state() == RemoteView::State::On; }, 30000))
        << m_view.errorText().toStdString();
    EXPECT_TRUE(test::listening(port));

    const QByteArray file = settingsFile();
    EXPECT_TRUE(file.contains("$argon2id$"));
    EXPECT_FALSE(file.contains(password.toUtf8()));
    EXPECT_TRUE(remotePasswordMatches(readRemoteViewSettings().passwordHash, password));
    EXPECT_TRUE(control<QLineEdit>("密码")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("确认密码")->text().isEmpty());

    // The fingerprint shown is the certificate's that the server presents.
    const QString shown = control<QLabel>("证书指纹")->text();
    test::RemoteClient client(QHostAddress::LocalHost, port, shown);
    QString seen;
    EXPECT_TRUE(client.open(&seen));
    EXPECT_EQ(seen, shown);
    EXPECT_TRUE(control<QLabel>("状态")->text().contains(m_view.url()));

    // Off again, the password kept (empty boxes change nothing).
    control<QCheckBox>("开启远程查看")->setChecked(false);
    ASSERT_TRUE(apply());
    EXPECT_EQ(m_view.state(), RemoteView::State::Off);
    EXPECT_FALSE(test::listening(port));
    EXPECT_TRUE(remotePasswordMatches(readRemoteViewSettings().passwordHash, password));
    EXPECT_FALSE(readRemoteViewSettings().enabled);
    EXPECT_TRUE(control<QLabel>("状态")->text().contains(QStringLiteral("已关闭")));
}

TEST_F(RemoteViewPanelTest, SettingsWindowOpensTheSection)
{
    SettingsWindow window;
    window.show();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("远程查看按钮"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("远程查看"));
    button->click();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            auto* panel = window.findChild<RemoteViewPanel*>();
            return panel && panel->isVisible();
        },
        10000));
}

} // namespace
} // namespace orvalo
