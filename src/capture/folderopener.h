// Opening a folder in the desktop's file manager with xdg-open, and knowing
// whether it worked. QDesktopServices::openUrl reports success as soon as it
// has started xdg-open, even when xdg-open then finds no file manager; the
// exit status of xdg-open is the real answer.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace orvalo {

// Starts `xdg-open folder` without waiting for it (UI thread). `done` runs
// later on the UI thread, once: true when xdg-open exited with 0 or is still
// running after a while (it waits for the program it started), false when it
// could not be started, crashed or exited otherwise; not at all when
// `context` is gone by then. A window closed meanwhile kills nothing.
void openFolderWithSystem(const QString& folder, QObject* context,
                          std::function<void(bool opened)> done);

} // namespace orvalo
