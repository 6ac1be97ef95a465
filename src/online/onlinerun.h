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
    QString runDirectory; // where the updater lives
    QString version;      // this program's version, "7.5"
    QString machineId;
    int runCount = 0;
    std::stop_token stop; // set when the program ends: every request and wait gives up
};

// The copy for a run that starts now. UI thread.
OnlineRun currentOnlineRun(std::stop_token stop);

} // namespace orvalo
