// Drawing routines shared by the skin's painters: the window caption, the
// status bar, message boxes and the components (icon bar, panels, thumbnail
// list).
//
// Conventions, for every function here:
// - Coordinates are logical pixels with y growing downwards, as QPainter has
//   them; a rectangle (x, y, w, h) covers x .. x + w.
// - Colours are WinColour values (0x00BBGGRR) with a separate opacity
//   0 (transparent) .. 255 (opaque); opacities outside that range are clamped.
// - Angles follow the y-down convention: 0 degrees points right and positive
//   angles turn clockwise on screen.
// - Font sizes are pixel sizes.
// - The painter's state (pen, brush, font, render hints) is restored on return.
//
// All of this is pure drawing and may run on any thread that owns the painter;
// the skin itself calls it on the UI thread only.
#pragma once

#include "skin/skintypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace orvalo {

// Font style bits, combinable.
enum FontStyle : int {
    FontRegular = 0,
    FontBold = 1,
    FontItalic = 2,
    FontUnderline = 4,
    FontStrikeout = 8,
};

inline const QString kDefaultSkinFont = QStringLiteral("宋体");

// A colour with an opacity, ready for QPainter. Opacity defaults to opaque.
QColor colourWithOpacity(WinColour colour, int opacity = 255);

// The same as a 0xAARRGGBB value.
QRgb argbWithOpacity(WinColour colour, int opacity = 255);

// The bitwise inverse of a colour (used for text over the base colour).
inline WinColour invertedColour(WinColour colour)
{
    return ~colour & 0xFFFFFF;
}

// A vertical linear gradient: `top` at y1, `bottom` at y2, constant across.
QLinearGradient verticalGradient(qreal y1, const QColor& top, qreal y2, const QColor& bottom);

// The same across: `left` at x1, `right` at x2.
QLinearGradient horizontalGradient(qreal x1, const QColor& left, qreal x2, const QColor& right);

// A font by family name, pixel size and FontStyle bits. A family that is not
// installed is substituted by the font system.
QFont skinFont(const QString& family, qreal pixelSize, int style = FontRegular);

// Closed rounded-rectangle outline: four quarter arcs of d x d, clockwise from
// the top-right corner (start angles 270, 0, 90 and 180 degrees, each
// sweeping 90). d is clamped to 1..100; it is not reduced for rectangles
// narrower than d, so such a path overlaps itself.
QPainterPath roundedRectPath(qreal x, qreal y, qreal w, qreal h, qreal d);

// Closed rectangle whose top corners are quarter circles of the given radius
// and whose bottom corners are square (the gloss shape of buttons).
QPainterPath roundedTopRectPath(qreal x, qreal y, qreal w, qreal h, qreal radius);

// Strokes a path with a 1-pixel pen so that an edge along integer coordinate
// x lights exactly pixel column x (the path is drawn shifted by half a pixel).
// Antialiasing is on for the curves.
void strokeCrisp(QPainter& painter, const QPainterPath& path, const QColor& colour);

struct OutlinedTextOptions {
    qreal offset = 1; // shift of the outline copies, pixels
    QString fontName = kDefaultSkinFont;
    qreal size = 13;             // pixel size
    int fontStyle = FontRegular; // FontStyle bits
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int textFlags = 0; // extra Qt::TextFlag bits, e.g. Qt::TextWordWrap
};

// Text with an outline: four copies in the outline colour at opacity 150,
// shifted by +offset and -offset horizontally and vertically, then the text
// itself, opaque, in the text colour at the unshifted place inside `rect`.
void drawOutlinedText(QPainter& painter, const QString& text, const QRectF& rect,
                      WinColour textColour, WinColour outlineColour,
                      const OutlinedTextOptions& options = {});

struct HaloTextOptions {
    qreal blurFactor = 4; // f: the halo is blurred by shrinking to 1/f
    QString fontName = kDefaultSkinFont;
    qreal size = 12; // pixel size
    int fontStyle = FontRegular;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int textFlags = 0;
};

// Text over a soft glow ("halo"):
// 1. the text in the opaque halo colour is drawn into a transparent w x h
//    bitmap, shifted by (f/2, f/2);
// 2. the bitmap is shrunk to w/f x h/f and stretched back with smooth
//    filtering, which blurs it;
// 3. the text is drawn four more times into it in the halo colour at opacity
//    60, at offsets (f/2 - 1, 0.7f), (f/2 + 1, 0.7f), (f/2, 0.7f - 1) and
//    (f/2, 0.7f + 1);
// 4. the bitmap is drawn onto the target at (x - f/2, y - 0.6f);
// 5. the text is drawn in the text colour in `rect`.
void drawHaloText(QPainter& painter, const QString& text, const QRectF& rect, WinColour textColour,
                  WinColour haloColour, const HaloTextOptions& options = {});

// The built-in 7 x 5 dark translucent down arrow that marks drop-down parts.
// Built once; valid for the life of the process.
const QImage& dropDownArrowPicture();

} // namespace orvalo
