// Whether a web view can be made in this process. Chromium, inside Qt
// WebEngine, ends the whole process when its sandbox cannot start, so this is
// asked before the first web view: the sandbox needs an unprivileged user
// with user, PID and network namespaces. A user who switched the sandbox off
// (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS) made that choice for themselves. Then the web
// view's plugin (webview.h) must be there and load; it is loaded only once
// the sandbox is known to start.
#pragma once

namespace orvalo {

// The sandbox is decided once per process; the plugin is loaded by the first
// call that gets that far. UI thread.
bool webEngineCanStart();

} // namespace orvalo
