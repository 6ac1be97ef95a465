// What one run of the online task works with: a copy, taken on the UI thread
// when the task starts, of the settings and of the AppState fields it reads,
// so that the task thread never reads state the UI thread may write.
#pragma once

#include "online/connectivitytest.h"
#include "online/onlinesettings.h"

#include <QString>

#include <stop_token>

namespace orvalo {

struct OnlineRun {
    OnlineSettings settings;
    SystemReachability system = SystemReachability::Unknown;
    QString programDirectory; // the installed binary's folder: the only place for the updater
    QString version;          // this program's version, "7.5"
    QString machineId;
    int runCount = 0;
    std::stop_token stop; // set when the program ends: every request and wait gives up
};

// The installed program's folder, the only place the updater is looked for:
// the folder of the running executable unless set otherwise in this process
// (tests put a stand-in updater in a folder of their own). UI thread.
QString programDirectory();
void setProgramDirectory(const QString& folder); // empty: the executable's folder again

// The copy for a run that starts now. UI thread.
OnlineRun currentOnlineRun(std::stop_token stop);

} // namespace orvalo
