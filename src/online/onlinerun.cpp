#include "online/onlinerun.h"

#include "core/appstate.h"

namespace orvalo {

OnlineRun currentOnlineRun(std::stop_token stop)
{
    const AppState& state = appState();
    OnlineRun run;
    run.settings = onlineSettings();
    run.system = systemReachability(run.settings);
    run.runDirectory = state.runDirectory;
    run.version = state.version;
    run.machineId = state.machineId;
    run.runCount = state.runCount;
    run.stop = std::move(stop);
    return run;
}

} // namespace orvalo
