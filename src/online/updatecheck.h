// The update check and the usage report, run once per start by the online
// task after the server was found.
#pragma once

#include "online/onlinerun.h"
#include "online/uibridge.h"

#include <QString>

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

// Starts a usable updater with the server base address as its one argument,
// directly (no shell), without waiting. False when it is missing, refused or
// does not start. Any thread.
bool startUpdater(const QString& programDirectory, const QString& base);

// Sends the usage report and reads the answer to its end. Online task thread.
void ReportUsage(const OnlineRun& run, const QString& base);

// Reads the update file, stores the ad page address, offers a newer version
// (its question through `ui`), and sends the usage report unless the program
// ends for an update. A Yes, or an urgent notice, starts the updater (or
// opens the download page when it is missing) and ends the program through
// `ui`. Online task thread.
void CheckForUpdate(const OnlineRun& run, const QString& base, UiBridge& ui);

} // namespace orvalo
