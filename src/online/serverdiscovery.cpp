#include "online/serverdiscovery.h"

#include "core/appstate.h"
#include "online/httptext.h"
#include "online/weblinks.h"

namespace orvalo {

QString DiscoverServer(const OnlineRun& run)
{
    if (!internetReachable(run.settings, run.system, run.stop))
        return {};
    const QString page = HttpGetText(run.settings.addressPage, run.stop);
    const QString base = TextBetween(page, QStringLiteral("S_Url=["), QStringLiteral("]"));
    if (base.isEmpty())
        return {};
    // The maker's server is reached over https only; a server address the
    // user chose (through the address page) may be plain http.
    if (!serverAddress(base, run.settings.addressPageGiven).isValid()) {
        qWarning("online: the server address %s is not an https address; not used",
                 qPrintable(base));
        return {};
    }
    appState().setServerBaseAddress(base);
    return base;
}

} // namespace orvalo
