// What the remote view keeps in Config.ini (section "远程查看"), the
// password's hash, and which address the server may listen on.
//
// The password is never stored: only its libsodium crypto_pwhash_str hash
// (Argon2id, a random salt and the cost inside the string). Hashing and
// checking take a deliberate tenth of a second and some tens of MiB, so
// they run off the UI thread.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

#include <optional>

namespace orvalo {

struct RemoteViewSettings {
    bool enabled = false; // 开启: nothing listens while off
    int port = 8443;      // the HTTPS port
    int redirectPort = 0; // a plain HTTP port that only redirects; 0: none
    bool lanOnly = true;  // 只允许本网络访问
    QString passwordHash; // crypto_pwhash_str; empty: no password set yet

    friend bool operator==(const RemoteViewSettings&, const RemoteViewSettings&) = default;
};

// The section and its keys, as Config.ini holds them.
inline const QString kRemoteViewSection = QStringLiteral("远程查看");

// Read afresh from the settings file; missing or bad values are the defaults.
RemoteViewSettings readRemoteViewSettings();
// Only whether the view is switched on (one read of the settings file, for
// the program's start).
bool remoteViewSwitchedOn();
// Writes every key; false when the file could not be written.
bool writeRemoteViewSettings(const RemoteViewSettings& settings);

// The crypto_pwhash_str hash of `password` (UTF-8), empty when libsodium
// fails (out of memory). Slow on purpose: not on the UI thread.
QString hashRemotePassword(const QString& password);
// Whether `password` matches `hash`; false for an empty or damaged hash.
// Slow on purpose: not on the UI thread.
bool remotePasswordMatches(const QString& hash, const QString& password);

// Whether `address` belongs to a home network: the private IPv4 ranges
// (10/8, 172.16/12, 192.168/16), IPv4 link-local (169.254/16), IPv6 unique
// local (fc00::/7) and link-local (fe80::/10). Loopback, carrier-grade NAT
// and every public or documentation range are not.
bool isHomeNetworkAddress(const QHostAddress& address);

// The interface address to listen on for the home network: the first IPv4
// one of `entries` that isHomeNetworkAddress, else the first such IPv6 one;
// nothing when there is none (the view then does not start).
std::optional<QNetworkAddressEntry>
chooseHomeNetworkEntry(const QList<QNetworkAddressEntry>& entries);
// The same over the machine's interfaces that are up and not loopback.
std::optional<QNetworkAddressEntry> homeNetworkEntry();

} // namespace orvalo
