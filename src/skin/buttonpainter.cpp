// Button painters. Shapes, colours and opacities, for a control of W x H:
//
// Push button, shape = rounded rectangle (0, 0, W - 1, H - 1), corner 5:
//   the shape in white 120; then either
//   disabled: the whole rectangle opaque grey 0xC0C0C0, the shape in a
//     vertical white 50 / black 10 (at 0.6) / white 50 gradient, outline
//     black 80; or
//   white 0 -> grey 0x808080 at 60 downwards, a gloss over the top half
//     (white 50 -> 10), and
//     hot: accent 60 -> 10 and an opaque accent outline;
//     else focused: a 0xDDCA22 glow of three strokes (1, 2, 3 pixels) at
//       120 and an outline in black 70;
//     else an outline in black 120;
//     pressed: (2, 2, W - 3, H - 3) accent 60 -> white 100.
// Check box: the box picture at (0, (H - 13) / 2), the checked picture over
//   it; hot: an accent 100 -> transparent diagonal over the box and a 0xDDCA22
//   glow of two strokes at 30.
// Radio button, c = (H - 12) / 2: a 12 x 12 ring at (2, c) in black 200, an
//   opaque white 9 x 9 inside at (3, (H - 11) / 2 + 1) shaded black 100 -> 0
//   diagonally; hot: the accent diagonal and glow as for check boxes;
//   checked: a 6 x 6 dot at (5, c + 3), white 100 in the centre to opaque
//   teal at the edge, outlined in black 200.
// A disabled check box or radio button sits on the push button's grey band.
#include "skin/buttonpainter.h"

#include "skin/controlglyphs.h"
#include "skin/skincolours.h"
#include "skin/skindraw.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace orvalo {

using namespace skin;

namespace {

constexpr qreal kCorner = 5;
constexpr int kBoxSize = 13;

QPainterPath buttonShape(QSize size)
{
    return roundedRectPath(0, 0, size.width() - 1, size.height() - 1, kCorner);
}

// A 1-pixel-wide path stroked `widths` times with pens of 1, 2, ... pixels,
// each in `colour`: a soft ring that is strongest on the path.
void glow(QPainter& p, const QPainterPath& path, const QColor& colour, int strokes)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(0.5, 0.5);
    p.setBrush(Qt::NoBrush);
    for (int width = 1; width <= strokes; ++width) {
        p.setPen(QPen(colour, width));
        p.drawPath(path);
    }
    p.restore();
}

void drawLabel(QPainter& p, const ButtonLook& look, const QRectF& rect, Qt::Alignment alignment)
{
    if (look.text.isEmpty())
        return;
    const int flags = int(alignment) | Qt::TextShowMnemonic;
    p.save();
    p.setFont(look.font);
    if (look.textHalo.isValid()) {
        // A soft ring of the halo colour one pixel around the glyphs.
        QColor ring = look.textHalo;
        ring.setAlpha(110);
        p.setPen(ring);
        for (const QPointF shift : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1),
                                    QPointF(1, 1), QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1)})
            p.drawText(rect.translated(shift), flags, look.text);
    }
    p.setPen(look.textColour);
    p.drawText(rect, flags, look.text);
    p.restore();
}

// The diagonal accent wash and glow of a hot check box or radio button.
void paintHotMark(QPainter& p, const QPainterPath& mark, qreal c, WinColour accent)
{
    QLinearGradient wash(3, c + 1, 11, c + 12);
    wash.setColorAt(0, colourWithOpacity(accent, 100));
    wash.setColorAt(1, colourWithOpacity(accent, 0));
    p.fillPath(mark, wash);
    glow(p, mark, colourWithOpacity(kFocusGlow, 30), 2);
}

} // namespace

void paintDisabledBand(QPainter& p, QSize size)
{
    const QPainterPath shape = buttonShape(size);
    const qreal h = size.height();
    p.fillRect(QRect(QPoint(0, 0), size), colourWithOpacity(kDisabledGrey));
    QLinearGradient band(0, 0, 0, h);
    band.setColorAt(0, colourWithOpacity(kWhite, 50));
    band.setColorAt(0.6, colourWithOpacity(kBlack, 10));
    band.setColorAt(1, colourWithOpacity(kWhite, 50));
    p.fillPath(shape, band);
    strokeCrisp(p, shape, colourWithOpacity(kBlack, 80));
}

void paintPushButton(QPainter& p, const ButtonLook& look)
{
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    const QPainterPath shape = buttonShape(look.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(shape, colourWithOpacity(kWhite, 120));
    if (look.state & StateDisabled) {
        paintDisabledBand(p, look.size);
    } else {
        p.fillPath(shape, verticalGradient(0, colourWithOpacity(kWhite, 0), h - 1,
                                           colourWithOpacity(kGrey, 60)));
        p.fillPath(roundedTopRectPath(0, 0, w - 1, h / 2, kCorner),
                   verticalGradient(0, colourWithOpacity(kWhite, 50), h / 2,
                                    colourWithOpacity(kWhite, 10)));
        if (look.state & StateHot) {
            p.fillPath(shape, verticalGradient(0, colourWithOpacity(look.accent, 60), h,
                                               colourWithOpacity(look.accent, 10)));
            strokeCrisp(p, shape, colourWithOpacity(look.accent));
        } else if (look.state & StateFocused) {
            glow(p, shape, colourWithOpacity(kFocusGlow, 120), 3);
            strokeCrisp(p, shape, colourWithOpacity(kBlack, 70));
        } else {
            strokeCrisp(p, shape, colourWithOpacity(kBlack, 120));
        }
        if (look.state & StatePressed) {
            p.fillPath(roundedRectPath(2, 2, w - 3, h - 3, kCorner),
                       verticalGradient(2, colourWithOpacity(look.accent, 60), h - 2,
                                        colourWithOpacity(kWhite, 100)));
        }
    }
    drawLabel(p, look, QRectF(0, 2, w, h), Qt::AlignCenter);
    p.restore();
}

void paintCheckBox(QPainter& p, const ButtonLook& look)
{
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    const int top = (look.size.height() - kBoxSize) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool disabled = look.state & StateDisabled;
    if (disabled)
        paintDisabledBand(p, look.size);
    p.drawImage(QPoint(0, top), checkBoxPicture(false));
    if (look.checked)
        p.drawImage(QPoint(0, top), checkBoxPicture(true));
    if ((look.state & StateHot) && !disabled) {
        QPainterPath box;
        box.addRect(QRectF(0, top, kBoxSize, kBoxSize));
        paintHotMark(p, box, (h - 12) / 2, look.accent);
    }
    drawLabel(p, look, QRectF(17, 2, w - 19, h), Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

void paintRadioButton(QPainter& p, const ButtonLook& look)
{
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    const qreal c = std::floor((h - 12) / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool disabled = look.state & StateDisabled;
    if (disabled)
        paintDisabledBand(p, look.size);
    QPainterPath ring;
    ring.addEllipse(QRectF(2, c, 12, 12));
    strokeCrisp(p, ring, colourWithOpacity(kBlack, 200));
    QPainterPath inside;
    inside.addEllipse(QRectF(3, std::floor((h - 11) / 2) + 1, 9, 9));
    p.fillPath(inside, colourWithOpacity(kWhite));
    strokeCrisp(p, inside, colourWithOpacity(kWhite));
    QLinearGradient shade(3, c + 1, 10, c + 11);
    shade.setColorAt(0, colourWithOpacity(kBlack, 100));
    shade.setColorAt(1, colourWithOpacity(kBlack, 0));
    p.fillPath(inside, shade);
    if ((look.state & StateHot) && !disabled)
        paintHotMark(p, inside, c, look.accent);
    if (look.checked) {
        const QRectF dot(5, c + 3, 6, 6);
        QRadialGradient fill(dot.center(), 3);
        fill.setColorAt(0, colourWithOpacity(kWhite, 100));
        fill.setColorAt(1, colourWithOpacity(kTeal));
        QPainterPath round;
        round.addEllipse(dot);
        p.fillPath(round, fill);
        strokeCrisp(p, round, colourWithOpacity(kBlack, 200));
    }
    drawLabel(p, look, QRectF(18, 2, w, h), Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

} // namespace orvalo
