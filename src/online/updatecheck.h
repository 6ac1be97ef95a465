// The update check and the usage report, run once per start by the online
// task after the server was found.
//
// Only a signed update file can make the program act. "sj.txt" is fetched
// together with its detached Ed25519 signature "sj.txt.sig" from the same
// base address; unless the signature verifies against the trusted public key
// (OnlineSettings::updatePublicKey) the file is ignored as a whole (no
// question, no updater, no page, no ad page), which is logged, and the run
// goes on as when there is no update.
#pragma once

#include "online/onlinerun.h"
#include "online/uibridge.h"

#include <QString>

#include <optional>

namespace orvalo {

// The fields of the update file "sj.txt"; each runs from its marker to the
// next "]", found anywhere in the file. A missing field is empty.
struct UpdateFile {
    QString version;      // "版本=["
    QString notes;        // "更新信息=["
    QString downloadPage; // "路径=["
    QString adPage;       // "软件广告=["
    QString urgent;       // "紧急=[", "1" for an urgent update
};
UpdateFile parseUpdateFile(const QString& text);

// The largest signature file read: a raw or Base64 signature is far smaller.
inline constexpr qint64 kSignatureFileLimit = 1024;

// Fetches the update file and its signature from `base`. The fields when the
// signature verifies against `run.settings.updatePublicKey`; nullopt when the
// file is missing or empty, unsigned, badly signed or the key is missing (the
// reason is logged). Online task thread.
std::optional<UpdateFile> fetchSignedUpdateFile(const OnlineRun& run, const QString& base);

// The leading decimal number of the text ("7.51", " 7.6beta" -> 7.6); 0 for
// text that does not start with one.
double leadingNumber(const QString& text);

// True when the file's version exceeds ours by more than 0.0000001.
bool isNewerVersion(const QString& fileVersion, const QString& ownVersion);

// base + "Veld.asp?A=Online&uId=" + id + "&cs=" + run count, the values
// percent-encoded.
QString usageReportUrl(const QString& base, const QString& machineId, int runCount);

// The updater: the file "AutoUpdate" beside the installed program (never in
// the run directory, which holds the user's data).
QString updaterPath(const QString& programDirectory);

// True when the updater is there and trusted: it and its folders can be
// changed by root alone (platform/trustedprogram.h). An updater that is there
// but not trusted is refused, and the reason written to the log. Any thread.
bool updaterUsable(const QString& programDirectory);

// Starts a usable updater with the download address of a signed update file
// as its one argument, directly (no shell), without waiting. False when it is
// missing, refused or does not start. Any thread.
bool startUpdater(const QString& programDirectory, const QString& downloadAddress);

// Sends the usage report and reads the answer to its end. Online task thread.
void ReportUsage(const OnlineRun& run, const QString& base);

// Reads the signed update file, stores its ad page address, offers a newer
// version (its question through `ui`), and sends the usage report unless the
// program ends for an update. A Yes, or an urgent notice, starts the updater
// with the file's download address (or opens that page when the updater is
// missing) and ends the program through `ui`. The ad page and download
// addresses are used only when they are https (or the user chose the
// server). Online task thread.
void CheckForUpdate(const OnlineRun& run, const QString& base, UiBridge& ui);

} // namespace orvalo
