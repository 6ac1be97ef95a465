// Is the internet reachable? The system's network information answers where
// it knows; otherwise one request to the probe address decides.
#pragma once

#include "online/onlinesettings.h"

#include <stop_token>

namespace orvalo {

enum class SystemReachability { Online, Offline, Unknown };

// What the system's network information reports (NetworkManager, GLib's
// network monitor ...), Unknown where no backend answers or the user gave a
// probe address of their own. Loads Qt's backend on first use. UI thread.
SystemReachability systemReachability(const OnlineSettings& settings);

// The connectivity test: false when the online services are off; the system's
// answer when it is Online or Offline; else whether the probe address gives
// a complete answer within `probeSeconds`. Sends at most one request. Any
// thread with an event loop (the probe waits like HttpRequest).
bool internetReachable(const OnlineSettings& settings, SystemReachability system,
                       std::stop_token stop = {}, int probeSeconds = 15);

} // namespace orvalo
