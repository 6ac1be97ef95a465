// The kernel's routing tables as the connectivity check reads them.
#include "platform/connectivity.h"

#include <gtest/gtest.h>

using namespace orvalo;

namespace {

const QByteArray kIpv4Heading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const QByteArray kIpv4DefaultUp = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
const QByteArray kIpv4DefaultDown =
    "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
const QByteArray kIpv4LocalNet = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
// Every Linux system lists an unreachable default route on the loopback device.
const QByteArray kIpv6LoopbackDefault =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
const QByteArray kIpv6DefaultUp =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fe800000000000000000000000000001 00000400 00000001 00000000 00000003   wlan0\n";
const QByteArray kIpv6LinkLocal =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001   wlan0\n";

TEST(DefaultRoute, OnlyAnUpDefaultRouteOffTheLoopbackCounts)
{
    const struct {
        const char* what;
        QByteArray ipv4;
        QByteArray ipv6;
        bool expected;
    } cases[] = {
        {"nothing readable", {}, {}, false},
        {"headings only", kIpv4Heading, {}, false},
        {"IPv4 default route up", kIpv4Heading + kIpv4LocalNet + kIpv4DefaultUp, {}, true},
        {"IPv4 default route down", kIpv4Heading + kIpv4DefaultDown, {}, false},
        {"IPv4 local network only", kIpv4Heading + kIpv4LocalNet, kIpv6LoopbackDefault, false},
        {"IPv6 default route", kIpv4Heading, kIpv6LinkLocal + kIpv6DefaultUp, true},
        {"IPv6 loopback's default only", kIpv4Heading, kIpv6LoopbackDefault + kIpv6LinkLocal,
         false},
        // The heading line is never taken for a route, even when it is all
        // there is and looks like one.
        {"a route in the heading's place", kIpv4DefaultUp, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasDefaultRoute(c.ipv4, c.ipv6), c.expected) << c.what;
}

} // namespace
