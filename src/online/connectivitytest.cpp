#include "online/connectivitytest.h"

#include "online/httprequest.h"

namespace orvalo {

SystemReachability systemReachability(const OnlineSettings& settings)
{
    if (settings.probeGiven || !settings.enabled)
        return SystemReachability::Unknown;
    return systemReachability();
}

bool internetReachable(const OnlineSettings& settings, SystemReachability system,
                       std::stop_token stop, int probeSeconds)
{
    if (!settings.enabled)
        return false;
    if (system != SystemReachability::Unknown)
        return system == SystemReachability::Online;
    HttpOptions probe;
    probe.timeoutSeconds = probeSeconds;
    probe.stop = std::move(stop);
    return performHttpRequest(settings.probeAddress, probe).answered;
}

void testInternetReachable(const OnlineSettings& settings, SystemReachability system,
                           QObject* context, std::function<void(bool)> done, int probeSeconds)
{
    if (!settings.enabled || system != SystemReachability::Unknown) {
        done(settings.enabled && system == SystemReachability::Online);
        return;
    }
    HttpOptions probe;
    probe.timeoutSeconds = probeSeconds;
    startHttpRequest(settings.probeAddress, probe, context,
                     [done = std::move(done)](const HttpReply& reply) { done(reply.answered); });
}

} // namespace orvalo
