#include "online/onlinerun.h"

#include "core/appstate.h"

#include <QCoreApplication>

namespace orvalo {

namespace {

QString g_programDirectory; // UI thread

} // namespace

QString programDirectory()
{
    return g_programDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                        : g_programDirectory;
}

void setProgramDirectory(const QString& folder)
{
    g_programDirectory = folder;
}

OnlineRun currentOnlineRun(std::stop_token stop)
{
    const AppState& state = appState();
    OnlineRun run;
    run.settings = onlineSettings();
    run.system = systemReachability(run.settings);
    run.programDirectory = programDirectory();
    run.version = state.version;
    run.machineId = state.machineId;
    run.runCount = state.runCount;
    run.stop = std::move(stop);
    return run;
}

} // namespace orvalo
