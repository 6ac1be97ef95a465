// Whether this computer is connected to a network that leads anywhere.
#pragma once

namespace orvalo {

// True when the kernel has a default route (IPv4 or IPv6); a quick, offline
// test that never waits on the network.
bool internetConnected();

} // namespace orvalo
