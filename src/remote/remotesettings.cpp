#include "remote/remotesettings.h"

#include "core/appstate.h"
#include "core/inifile.h"

#include <QNetworkInterface>

#include <sodium.h>

namespace orvalo {

namespace {

const QString kEnabled = QStringLiteral("开启");
const QString kPort = QStringLiteral("端口");
const QString kRedirectPort = QStringLiteral("跳转端口");
const QString kLanOnly = QStringLiteral("只允许本网络");
const QString kPassword = QStringLiteral("密码散列");

QString readKey(const QString& key)
{
    return iniRead(appState().settingsPath, kRemoteViewSection, key, QString());
}

int portValue(const QString& text, int fallback, bool zeroAllowed)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value > 65535 || value < (zeroAllowed ? 0 : 1))
        return fallback;
    return value;
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

bool remoteViewSwitchedOn()
{
    return readKey(kEnabled) == QStringLiteral("是");
}

RemoteViewSettings readRemoteViewSettings()
{
    RemoteViewSettings settings;
    settings.enabled = remoteViewSwitchedOn();
    settings.port = portValue(readKey(kPort), settings.port, false);
    settings.redirectPort = portValue(readKey(kRedirectPort), 0, true);
    settings.lanOnly = readKey(kLanOnly) != QStringLiteral("否");
    const QString hash = readKey(kPassword).trimmed();
    // Anything but a libsodium hash string counts as no password.
    settings.passwordHash = hash.startsWith(QStringLiteral("$argon2")) ? hash : QString();
    return settings;
}

bool writeRemoteViewSettings(const RemoteViewSettings& settings)
{
    const QString path = appState().settingsPath;
    const auto yesNo = [](bool on) { return on ? QStringLiteral("是") : QStringLiteral("否"); };
    bool written = iniWrite(path, kRemoteViewSection, kEnabled, yesNo(settings.enabled));
    written = iniWrite(path, kRemoteViewSection, kPort, QString::number(settings.port)) && written;
    written =
        iniWrite(path, kRemoteViewSection, kRedirectPort, QString::number(settings.redirectPort)) &&
        written;
    written = iniWrite(path, kRemoteViewSection, kLanOnly, yesNo(settings.lanOnly)) && written;
    written = iniWrite(path, kRemoteViewSection, kPassword, settings.passwordHash) && written;
    return written;
}

QString hashRemotePassword(const QString& password)
{
    if (!sodiumReady())
        return {};
    QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES] = {};
    const int result =
        crypto_pwhash_str(hash, utf8.constData(), std::size_t(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    return result == 0 ? QString::fromLatin1(hash) : QString();
}

bool remotePasswordMatches(const QString& hash, const QString& password)
{
    if (hash.isEmpty() || !sodiumReady())
        return false;
    const QByteArray hashBytes = hash.toLatin1();
    if (hashBytes.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray utf8 = password.toUtf8();
    const bool matches = crypto_pwhash_str_verify(hashBytes.constData(), utf8.constData(),
                                                  std::size_t(utf8.size())) == 0;
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    return matches;
}

bool isHomeNetworkAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        const auto in = [v4](quint32 network, int bits) {
            return (v4 >> (32 - bits)) == (network >> (32 - bits));
        };
        return in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) ||
               in(0xA9FE0000u, 16);
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return (v6[0] & 0xFE) == 0xFC || (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);
}

std::optional<QNetworkAddressEntry>
chooseHomeNetworkEntry(const QList<QNetworkAddressEntry>& entries)
{
    for (const QAbstractSocket::NetworkLayerProtocol protocol :
         {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == protocol && isHomeNetworkAddress(entry.ip()))
                return entry;
        }
    }
    return std::nullopt;
}

std::optional<QNetworkAddressEntry> homeNetworkEntry()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        entries += face.addressEntries();
    }
    return chooseHomeNetworkEntry(entries);
}

} // namespace orvalo
