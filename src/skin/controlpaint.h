// How the engine's control families look and behave on Qt, private to the
// skin: which Qt classes make up each family, which families the skin paints
// whole from their paint events and which through SkinStyle, and the
// painting of the former from the widget's state.
//
// UI thread.
#pragma once

#include "skin/windowrecord.h"

#include <QColor>
#include <optional>

class QWidget;

namespace orvalo {

class SkinEngine;

// The family of a widget: push buttons, check boxes and radio buttons,
// edits, combo boxes, sliders, progress bars, headers, the list family,
// spin boxes; labels and toolbars only inside message boxes.
std::optional<ControlFamily> controlFamilyOf(const QWidget* widget, bool inMessageBox);
// Drawn whole by the skin from the control's paint event.
bool paintedWhole(ControlFamily family);
// Drawn through SkinStyle (frames and backings under Qt's own drawing).
bool drawnThroughStyle(ControlFamily family);
// Takes part in the one-hot-control-per-window hover tracking.
bool sharesHover(ControlFamily family);

// The colour a control's text is drawn in: its "Kj_Ztys" property when set,
// else a text colour set on the control itself (palette or style sheet),
// else black.
QColor controlTextColour(const QWidget* widget);
// Text colour of a disabled control that the platform draws.
QColor disabledTextColour();
// The opacity of the white backing behind a text-holding control: opaque
// without translucent controls, else the skin's backing alpha raised as far
// as `text` needs to stay readable over what lies behind the control.
int backingAlphaFor(const SkinEngine& engine, QWidget* widget, const QColor& text);

// Paints a control of a family that is painted whole; false when the control
// is left to Qt this time (a label holding a picture or rich text).
bool paintControl(const SkinEngine& engine, QWidget* widget, ControlFamily family);

} // namespace orvalo
