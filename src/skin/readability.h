// Keeping control text readable over any skin: a picture of the user's own,
// dark or light, or a plain colour.
//
// Text the platform draws inside edits, combo boxes and lists sits on a white
// backing of the skin's controlBackingAlpha; text the skin draws beside check
// boxes and radio buttons sits on the skin itself. Both are checked against
// what actually lies behind the control: when the contrast falls below
// kMinimumContrast (the usual 4.5 : 1 for body text), the backing is made
// just opaque enough, or the text gets a thin halo of the opposite lightness.
// Where the skin already gives enough contrast nothing changes.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

namespace orvalo {

inline constexpr double kMinimumContrast = 4.5;

// Relative luminance 0 (black) .. 1 (white) of an opaque colour (sRGB).
double relativeLuminance(const QColor& colour);
// (L1 + 0.05) / (L2 + 0.05) of the lighter over the darker: 1 .. 21.
double contrastRatio(const QColor& a, const QColor& b);
// Mean colour of `area` of a premultiplied image, as if over white where it
// is not opaque. White for an empty area.
QColor meanColour(const QImage& image, const QRect& area);

// The opacity (at least `alpha`) of a white backing over `backdrop` that
// gives `text` the minimum contrast; `alpha` itself when white cannot help
// (light text) or is not needed.
int legibleBackingAlpha(const QColor& backdrop, const QColor& text, int alpha);
// The halo `text` needs over `backdrop`: invalid when the contrast is
// enough, else white or black, whichever is further from the text.
QColor legibleHalo(const QColor& backdrop, const QColor& text);
// The outline for `text` drawn with `outline` around it over `backdrop`:
// `outline` itself when the text already stands out from the backdrop or
// the outline sets it off, else the halo colour (an orange outline round
// white text on a red skin gives way to black).
QColor legibleOutline(const QColor& backdrop, const QColor& text, const QColor& outline);

// What lies behind `control` as the window shows it: the control's
// ancestors up to its window, each drawn without its children (so the
// window's skin, panels and any painted container such as a video pane), at
// the control's size. UI thread, from inside a paint event too.
QImage backdropBehind(QWidget* control);

} // namespace orvalo
