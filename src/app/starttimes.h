// Where a start's time goes: with ORVALO_START_TIMES set, each mark writes
// "orvalo: start +MS NAME" to standard error, MS counted from the first
// mark (at the top of main()). Nothing is written without the variable.
// UI thread.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

namespace orvalo {

inline void startMark(const char* name)
{
    static const bool wanted = !qEnvironmentVariableIsEmpty("ORVALO_START_TIMES");
    if (!wanted)
        return;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    std::fprintf(stderr, "orvalo: start +%.1f %s\n", double(clock.nsecsElapsed()) / 1e6, name);
}

} // namespace orvalo
