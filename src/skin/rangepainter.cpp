// Progress bars and trackbars.
//
// Progress bar (W x H): a rounded outline (corner 5) in black 50, a body
// (1, 1, W - 2, H - 2) graded white 160 -> black 30 across the bar, and the
// filled part graded white 90 -> opaque accent the same way, outlined in the
// accent at 150.
//
// Trackbar: with style 1, a rounded body (corner 5) outlined in black 30 and
// graded white 160 -> black 30; the channel graded black 50 -> 30 across;
// then the thumb, filled white, shaded towards black 90 over the channel's
// length and outlined in black 50; the played part outlined in the accent at
// 200. Tick marks are not drawn, whatever the control's tick setting.
#include "skin/rangepainter.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

namespace orvalo {

using namespace skin;

namespace {

QLinearGradient across(const QRectF& r, bool vertical, const QColor& from, const QColor& to)
{
    return vertical ? horizontalGradient(r.left(), from, r.left() + r.width(), to)
                    : verticalGradient(r.top(), from, r.top() + r.height(), to);
}

} // namespace

QRectF progressFillRect(const ProgressLook& look)
{
    if (look.maximum <= look.minimum)
        return {};
    const qreal f =
        std::clamp(qreal(look.value - look.minimum) / (look.maximum - look.minimum), 0.0, 1.0);
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    const QRectF part = look.vertical ? QRectF(0, h - f * h, w, f * h) : QRectF(0, 0, f * w, h);
    if (part.width() <= 0 || part.height() <= 0)
        return {};
    return QRectF(part.x() + 1, part.y() + 1, part.width() - 3, part.height() - 3);
}

void paintProgressBar(QPainter& p, const ProgressLook& look)
{
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    strokeCrisp(p, roundedRectPath(0, 0, w - 1, h - 1, 5), colourWithOpacity(kBlack, 50));
    const QRectF body(1, 1, w - 2, h - 2);
    p.fillPath(
        roundedRectPath(body.x(), body.y(), body.width(), body.height(), 1),
        across(body, look.vertical, colourWithOpacity(kWhite, 160), colourWithOpacity(kBlack, 30)));
    const QRectF fill = progressFillRect(look);
    if (!fill.isEmpty()) {
        const QPainterPath part =
            roundedRectPath(fill.x(), fill.y(), fill.width(), fill.height(), 3);
        p.fillPath(part, across(fill, look.vertical, colourWithOpacity(kWhite, 90),
                                colourWithOpacity(look.accent)));
        strokeCrisp(p, part, colourWithOpacity(look.accent, 150));
    }
    p.restore();
}

TrackbarGeometry trackbarGeometry(QSize size, bool vertical, int value, int minimum, int maximum,
                                  bool upsideDown)
{
    const int length = vertical ? size.height() : size.width();
    const int thickness = vertical ? size.width() : size.height();
    const int start = kTrackbarChannelInset;
    const int span = std::max(0, length - 2 * kTrackbarChannelInset);
    const int across = (thickness - kTrackbarChannelThickness) / 2;
    const int travel = std::max(0, span - kTrackbarThumb);
    const int lead = start + QStyle::sliderPositionFromValue(minimum, std::max(minimum, maximum),
                                                             value, travel, upsideDown);
    const int thumbAcross = across + kTrackbarChannelThickness / 2 - kTrackbarThumb / 2 - 1;
    TrackbarGeometry g;
    if (vertical) {
        g.channel = QRect(across, start, kTrackbarChannelThickness, span);
        g.thumb = QRect(thumbAcross, lead, kTrackbarThumb, kTrackbarThumb);
    } else {
        g.channel = QRect(start, across, span, kTrackbarChannelThickness);
        g.thumb = QRect(lead, thumbAcross, kTrackbarThumb, kTrackbarThumb);
    }
    return g;
}

TrackbarMarks trackbarMarks(const TrackbarLook& look)
{
    const TrackbarGeometry g = trackbarGeometry(look.size, look.vertical, look.value, look.minimum,
                                                look.maximum, look.upsideDown);
    const bool atMaximum = look.value >= look.maximum;
    // Worked out along and across the channel, then placed by orientation.
    const int start = look.vertical ? g.channel.top() : g.channel.left();
    const int end = start + (look.vertical ? g.channel.height() : g.channel.width());
    const int side = look.vertical ? g.channel.left() : g.channel.top();
    const int lead = look.vertical ? g.thumb.top() : g.thumb.left();
    qreal along = lead;
    qreal acrossAt = side - 0.5;
    qreal size = 4;
    if (look.hot) {
        acrossAt = side - 4 + look.tickShift;
        size = kTrackbarThumb;
    } else if (atMaximum && !look.upsideDown) {
        along += 8;
    }
    // The played part runs from the minimum's end of the channel to the thumb.
    qreal from = start;
    qreal length = lead - start - 1 + (atMaximum ? 10 : 0);
    if (look.upsideDown) {
        from = lead + kTrackbarThumb + 1;
        length = end - from;
    }
    TrackbarMarks marks;
    if (look.vertical) {
        marks.thumb = QRectF(acrossAt, along, size, size);
        if (length > 0)
            marks.played = QRectF(side + 1, from, 1, length);
    } else {
        marks.thumb = QRectF(along, acrossAt, size, size);
        if (length > 0)
            marks.played = QRectF(from, side + 1, length, 1);
    }
    return marks;
}

void paintTrackbar(QPainter& p, const TrackbarLook& look)
{
    const qreal w = look.size.width();
    const qreal h = look.size.height();
    const TrackbarGeometry g = trackbarGeometry(look.size, look.vertical, look.value, look.minimum,
                                                look.maximum, look.upsideDown);
    const TrackbarMarks marks = trackbarMarks(look);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (look.style != 0) {
        strokeCrisp(p, roundedRectPath(0, 0, w - 1, h - 1, 5), colourWithOpacity(kBlack, 30));
        QLinearGradient body(0, 0, look.vertical ? w - 1 : 0, look.vertical ? 0 : h - 1);
        body.setColorAt(0, colourWithOpacity(kWhite, 160));
        body.setColorAt(1, colourWithOpacity(kBlack, 30));
        p.fillPath(roundedRectPath(1, 1, w - 2, h - 2, 3), body);
    }
    const QRectF channel = g.channel;
    p.fillPath(roundedRectPath(channel.x(), channel.y(), channel.width(), channel.height(), 1),
               across(channel, look.vertical, colourWithOpacity(kBlack, 50),
                      colourWithOpacity(kBlack, 30)));
    QPainterPath knob;
    knob.addEllipse(marks.thumb);
    p.fillPath(knob, colourWithOpacity(kWhite));
    const qreal shadeLength = look.vertical ? channel.height() : channel.width();
    p.fillPath(knob,
               verticalGradient(marks.thumb.top(), colourWithOpacity(kWhite, 0),
                                marks.thumb.top() + shadeLength, colourWithOpacity(kBlack, 90)));
    strokeCrisp(p, knob, colourWithOpacity(kBlack, 50));
    if (!marks.played.isEmpty()) {
        QPainterPath line;
        line.addRect(marks.played);
        strokeCrisp(p, line, colourWithOpacity(look.accent, 200));
    }
    p.restore();
}

} // namespace orvalo
