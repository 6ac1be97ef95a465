// Is the internet reachable? The system's network information answers where
// it knows (platform/connectivity.h); otherwise one request to the probe
// address decides.
#pragma once

#include "online/onlinesettings.h"
#include "platform/connectivity.h"

#include <functional>
#include <stop_token>

class QObject;

namespace orvalo {

// What the system reports, or Unknown when the online services are off or
// the user gave a probe address of their own (the probe then decides). UI
// thread.
SystemReachability systemReachability(const OnlineSettings& settings);

// The connectivity test: false when the online services are off; the system's
// answer when it is Online or Offline; else whether the probe address gives
// a complete answer within `probeSeconds`. Sends at most one request. Worker
// threads (the probe waits like performHttpRequest).
bool internetReachable(const OnlineSettings& settings, SystemReachability system,
                       std::stop_token stop = {}, int probeSeconds = 15);

// The same test without waiting: `done` gets the result, at once when no
// probe is needed, else from the event loop when the probe has ended. The
// probe is a child of `context` and ends, without calling `done`, when
// `context` goes. UI thread (or any thread with an event loop).
void testInternetReachable(const OnlineSettings& settings, SystemReachability system,
                           QObject* context, std::function<void(bool)> done, int probeSeconds = 15);

} // namespace orvalo
