// Painters of the range controls: progress bars and trackbars (sliders).
// Pure drawing and geometry; the trackbar geometry is also what the skin's
// style reports to Qt, so dragging the thumb follows the drawing.
#pragma once

#include "skin/skincolours.h"
#include "skin/skintypes.h"

#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;

namespace orvalo {

struct ProgressLook {
    QSize size;
    bool vertical = false;
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    WinColour accent = skin::kDefaultAccent;
};

// The filled part as drawn: (x + 1, y + 1, width - 3, height - 3) of the part
// f = (value - minimum) / (maximum - minimum) of the bar, from the left or
// (vertical) from the bottom. Empty when nothing is filled or the range is empty.
QRectF progressFillRect(const ProgressLook& look);
void paintProgressBar(QPainter& painter, const ProgressLook& look);

// Where a trackbar's channel and thumb are. The thumb is 11 x 11 and its
// leading edge runs along the channel from its start to 11 pixels before its
// end; the channel is 4 pixels thick, 6 pixels in from the ends, centred
// across.
struct TrackbarGeometry {
    QRect channel;
    QRect thumb;
};
constexpr int kTrackbarThumb = 11;
constexpr int kTrackbarChannelThickness = 4;
constexpr int kTrackbarChannelInset = 6;
// `upsideDown`: the maximum at the channel's start (Qt's vertical sliders).
TrackbarGeometry trackbarGeometry(QSize size, bool vertical, int value, int minimum, int maximum,
                                  bool upsideDown);

struct TrackbarLook {
    QSize size;
    bool vertical = false;
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    bool upsideDown = false;
    // Ticks on the top or left side (k = 2), on both sides (k = 1), else 0:
    // they move the knob. Tick marks themselves are never drawn.
    int tickShift = 0;
    bool hot = false;
    int style = 1; // 0: no body behind the channel
    WinColour accent = skin::kDefaultAccent;
};

// The marks over the channel: the knob (11 x 11 under the mouse) or dot
// (4 x 4, 8 pixels further along at the maximum), and the accent line from
// the channel's start to the thumb (10 pixels longer at the maximum; empty
// when it would have no length).
struct TrackbarMarks {
    QRectF thumb;
    QRectF played;
};
TrackbarMarks trackbarMarks(const TrackbarLook& look);
void paintTrackbar(QPainter& painter, const TrackbarLook& look);

} // namespace orvalo
