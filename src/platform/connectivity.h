// What this computer knows of its way to the internet, without asking the
// network.
#pragma once

#include <QByteArray>

namespace orvalo {

enum class SystemReachability { Online, Offline, Unknown };

// The desktop's network information (NetworkManager, GLib's network
// monitor ...) where one of Qt's backends answers; otherwise Offline when the
// kernel has no default route (IPv4 or IPv6) and Unknown when it has one.
// Never waits on the network. Loads Qt's backend on first use. UI thread.
SystemReachability systemReachability();

// Whether the kernel's routing tables (the text of /proc/net/route and
// /proc/net/ipv6_route) hold a default route that is up; the loopback
// device does not count.
bool hasDefaultRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);

} // namespace orvalo
