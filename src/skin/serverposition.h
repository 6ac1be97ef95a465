// Where the display server has a top-level window, as opposed to where Qt
// last heard it was.
//
// Under X11 Qt learns a window's position from configure notifications.
// Around the first mapping of a frameless dialog a window manager may report
// the window's place inside its own (invisible) frame, (0, 0), and Qt then
// keeps that as the window's place on the screen although the window sits
// where it was put. Popups, tooltips and the next placement are then
// computed from the wrong corner. Asking the server settles it.
//
// UI thread only.
#pragma once

#include <QPoint>
#include <optional>

class QWidget;

namespace orvalo {

// The top-left corner of `window`'s client area in screen coordinates, as the
// X server has it; nothing when the program does not run on X11 or the
// window has no native window yet.
std::optional<QPoint> serverPositionOf(const QWidget* window);

} // namespace orvalo
