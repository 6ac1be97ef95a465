// Whether the program was started in a Wayland session (the compositor's
// socket named, or the session manager saying so), whatever platform Qt
// ends up using in it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace orvalo {

inline bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace orvalo
