#include "online/connectivitytest.h"

#include "online/httprequest.h"

#include <QNetworkInformation>

namespace orvalo {

SystemReachability systemReachability(const OnlineSettings& settings)
{
    if (settings.probeGiven || !settings.enabled)
        return SystemReachability::Unknown;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return SystemReachability::Unknown;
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
    return SystemReachability::Unknown;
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

} // namespace orvalo
