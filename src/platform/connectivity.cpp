#include "platform/connectivity.h"

#include <QFile>
#include <QList>

namespace orvalo {

namespace {

bool ipv4DefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return false;
    routes.readLine(); // column headings
    while (!routes.atEnd()) {
        const QList<QByteArray> f = routes.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags ...; flag 0x1 = route is up
        if (f.size() > 3 && f[1] == "00000000" && (f[3].toInt(nullptr, 16) & 0x1))
            return true;
    }
    return false;
}

bool ipv6DefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/ipv6_route"));
    if (!routes.open(QIODevice::ReadOnly))
        return false;
    while (!routes.atEnd()) {
        const QList<QByteArray> f = routes.readLine().simplified().split(' ');
        // destination, prefix length, ..., device last; skip the loopback device
        if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo")
            return true;
    }
    return false;
}

} // namespace

bool internetConnected() { return ipv4DefaultRoute() || ipv6DefaultRoute(); }

} // namespace orvalo
