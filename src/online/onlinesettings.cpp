#include "online/onlinesettings.h"

#include "online/updatesignature.h"

namespace orvalo {

namespace {

// The maker publishes its server under these names; the reserved ".example"
// domain stands in until a real one is configured, so a default build never
// talks to a stranger's host.
const char* const kDefaultAddressPage = "https://www.orvalo.example/server.htm";
const char* const kDefaultPromotionPage = "https://www.orvalo.example/promotion.htm";
const char* const kDefaultPromotionName = "Orvalo 推荐好店";
const char* const kDefaultContact = "邮箱：support@orvalo.example";
// A small plain-HTTP page kept for connectivity checks of Linux desktops;
// only whether it answers counts, nothing in it is used.
const char* const kDefaultProbe = "http://nmcheck.gnome.org/check_network_status.txt";

QString fromEnvironment(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

} // namespace

bool onlineServicesEnabled()
{
    const QString off = qEnvironmentVariable("ORVALO_OFFLINE").trimmed();
    return off.isEmpty() || off == QStringLiteral("0");
}

OnlineSettings onlineSettings()
{
    OnlineSettings s;
    s.enabled = onlineServicesEnabled();
    s.addressPage = fromEnvironment("ORVALO_ADDRESS_PAGE", kDefaultAddressPage);
    s.addressPageGiven = !qEnvironmentVariableIsEmpty("ORVALO_ADDRESS_PAGE");
    // A user who points the program at a server of their own may name the key
    // that server signs with; the maker's server is trusted only with the
    // built-in key.
    s.updatePublicKey =
        s.addressPageGiven && !qEnvironmentVariableIsEmpty("ORVALO_UPDATE_PUBLIC_KEY")
            ? updateKeyFromText(qEnvironmentVariable("ORVALO_UPDATE_PUBLIC_KEY"))
            : builtInUpdateKey();
    s.probeGiven = !qEnvironmentVariableIsEmpty("ORVALO_PROBE_URL");
    s.probeAddress = fromEnvironment("ORVALO_PROBE_URL", kDefaultProbe);
    s.promotionPage = fromEnvironment("ORVALO_PROMOTION_PAGE", kDefaultPromotionPage);
    s.promotionPageGiven = !qEnvironmentVariableIsEmpty("ORVALO_PROMOTION_PAGE");
    s.promotionName = fromEnvironment("ORVALO_PROMOTION_NAME", kDefaultPromotionName);
    s.contactChannels = fromEnvironment("ORVALO_CONTACT", kDefaultContact);
    return s;
}

} // namespace orvalo
