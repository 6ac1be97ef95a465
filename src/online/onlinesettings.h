// Where the online services go and whether they run at all. The addresses
// are built-in defaults that the user (or a test) overrides through the
// environment; Config.ini does not hold them.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalo {

struct OnlineSettings {
    // False when the user switched the online services off: then no request
    // leaves the machine (no probe, no server, no promotion page).
    bool enabled = true;
    // The page on which the server's base address is published ("S_Url=[...]").
    QString addressPage;
    // True when the user gave the address page. Addresses that come from the
    // maker's server then may be plain http (a server of the user's own, a
    // test server); otherwise only https addresses are used.
    bool addressPageGiven = false;
    // The Ed25519 public key (32 bytes) the update manifest must be signed
    // with: the key built into the program, or the one the user gave together
    // with an address page of their own. Empty: no manifest is trusted.
    QByteArray updatePublicKey;
    // A public page whose answer shows that the internet is reachable.
    QString probeAddress;
    // True when the probe address was given by the user; it is then asked
    // even where the system reports its own idea of the connection.
    bool probeGiven = false;
    // The shopping promotion page and the name the exit question gives it.
    QString promotionPage;
    bool promotionPageGiven = false; // given by the user: http allowed too
    QString promotionName;
    // The maker's contact channels, shown in the feedback form's note.
    QString contactChannels;
};

// The settings of this run, read from the environment:
//   ORVALO_OFFLINE            any value but "" or "0" switches the services off
//   ORVALO_ADDRESS_PAGE       the address page
//   ORVALO_UPDATE_PUBLIC_KEY  the key of the user's own server (64 hex digits
//                             or Base64); heeded only with ORVALO_ADDRESS_PAGE
//   ORVALO_PROBE_URL          the connectivity probe
//   ORVALO_PROMOTION_PAGE     the default promotion page
//   ORVALO_PROMOTION_NAME     its display name
//   ORVALO_CONTACT            the contact channels
// Any thread.
OnlineSettings onlineSettings();

// Just the off switch. Any thread.
bool onlineServicesEnabled();

} // namespace orvalo
