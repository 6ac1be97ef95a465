// The remote view's settings: kept in Config.ini, the password only as its
// hash, and which addresses count as the home network.
#include "remote/remotesettings.h"

#include "support/scratchhome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

TEST(RemoteSettings, OffByDefaultAndKeptAsWritten)
{
    test::ScratchHome home;
    const RemoteViewSettings fresh = readRemoteViewSettings();
    EXPECT_FALSE(fresh.enabled);
    EXPECT_TRUE(fresh.lanOnly);
    EXPECT_TRUE(fresh.passwordHash.isEmpty());

    RemoteViewSettings settings;
    settings.enabled = true;
    settings.port = 9443;
    settings.redirectPort = 9080;
    settings.lanOnly = false;
    settings.passwordHash = hashRemotePassword(QStringLiteral("doorcam-secret-2026"));
    ASSERT_TRUE(writeRemoteViewSettings(settings));
    EXPECT_EQ(readRemoteViewSettings(), settings);

    QFile file(appState().settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("$argon2id$"));
    EXPECT_FALSE(text.contains(QStringLiteral("doorcam-secret-2026").toUtf8()));
}

TEST(RemoteSettings, PasswordChecksAgainstItsHashOnly)
{
    const QString hash = hashRemotePassword(QStringLiteral("correct horse"));
    ASSERT_FALSE(hash.isEmpty());
    EXPECT_NE(hash, hashRemotePassword(QStringLiteral("correct horse"))); // salted
    EXPECT_TRUE(remotePasswordMatches(hash, QStringLiteral("correct horse")));
    for (const QString& wrong : {QStringLiteral("correct hors"), QStringLiteral("Correct horse"),
                                 QStringLiteral(""), QStringLiteral("correct horse ")})
        EXPECT_FALSE(remotePasswordMatches(hash, wrong)) << wrong.toStdString();
    EXPECT_FALSE(remotePasswordMatches(QString(), QString()));
    EXPECT_FALSE(remotePasswordMatches(QStringLiteral("$argon2id$damaged"), QString()));
}

TEST(RemoteSettings, HomeNetworkAddresses)
{
    const struct {
        const char* address;
        bool home;
    } cases[] = {
        {"192.168.1.10", true},   {"10.1.2.3", true},    {"172.16.0.1", true},
        {"172.31.255.254", true}, {"169.254.3.4", true}, {"fd12::1", true},
        {"fe80::1", true},        {"172.32.0.1", false}, {"8.8.8.8", false},
        {"100.64.0.1", false},    {"192.0.2.2", false},  {"127.0.0.1", false},
        {"2001:db8::1", false},   {"::1", false},        {"11.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHomeNetworkAddress(QHostAddress(QString::fromLatin1(c.address))), c.home)
            << c.address;

    const auto entry = [](const char* address) {
        QNetworkAddressEntry e;
        e.setIp(QHostAddress(QString::fromLatin1(address)));
        return e;
    };
    EXPECT_FALSE(chooseHomeNetworkEntry({entry("203.0.113.5"), entry("2001:db8::2")}));
    const auto chosen =
        chooseHomeNetworkEntry({entry("203.0.113.5"), entry("fd00::5"), entry("192.168.0.7")});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->ip(), QHostAddress(QStringLiteral("192.168.0.7")));
}

} // namespace
} // namespace orvalo
