// Whether a web view can be made in this process. Chromium, inside Qt
// WebEngine, ends the whole process when its sandbox cannot start, so this is
// asked before the first web view: the sandbox needs an unprivileged user
// with user, PID and network namespaces. A user who switched the sandbox off
// (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS) made that choice for themselves.
#pragma once

namespace orvalo {

// Decided once per process. Any thread.
bool webEngineCanStart();

} // namespace orvalo
