#include "platform/connectivity.h"

#include <QFile>
#include <QList>
#include <QNetworkInformation>

namespace orvalo {

namespace {

QByteArray readAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ipv4DefaultRoute(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    // The first line holds the column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // Iface Destination Gateway Flags ...; flag 0x1 = route is up
        if (f.size() > 3 && f[1] == "00000000" && (f[3].toInt(nullptr, 16) & 0x1))
            return true;
    }
    return false;
}

bool ipv6DefaultRoute(const QByteArray& table)
{
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // destination, prefix length, ..., device last; skip the loopback device
        if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo")
            return true;
    }
    return false;
}

} // namespace

bool hasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes)
{
    return ipv4DefaultRoute(ipv4Routes) || ipv6DefaultRoute(ipv6Routes);
}

SystemReachability systemReachability()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (const QNetworkInformation* info = QNetworkInformation::instance()) {
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return SystemReachability::Online;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return SystemReachability::Offline;
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
    if (!hasDefaultRoute(readAll("/proc/net/route"), readAll("/proc/net/ipv6_route")))
        return SystemReachability::Offline;
    return SystemReachability::Unknown;
}

} // namespace orvalo
