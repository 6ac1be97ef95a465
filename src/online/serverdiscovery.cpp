#include "online/serverdiscovery.h"

#include "core/appstate.h"
#include "online/httptext.h"

namespace orvalo {

QString DiscoverServer(const OnlineRun& run)
{
    if (!internetReachable(run.settings, run.system, run.stop))
        return {};
    const QString page = HttpGetText(run.settings.addressPage, run.stop);
    const QString base = TextBetween(page, QStringLiteral("S_Url=["), QStringLiteral("]"));
    if (!base.isEmpty())
        appState().setServerBaseAddress(base);
    return base;
}

} // namespace orvalo
