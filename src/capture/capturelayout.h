// Geometry of the capture window's two panels and the views inside the
// picture panel, for a window of a given outer size.
#pragma once

#include <QRect>
#include <QSize>

namespace orvalo {

struct CaptureLayout {
    // In window coordinates.
    QRect w1; // picture panel
    QRect w2; // command panel, 168 wide
    // In w1's coordinates.
    QRect v1;  // preview
    QRect tp1; // shown photo: exactly over the preview
    QRect fb1; // thumbnail strip; meaningful only while it is shown
};

inline constexpr int kCommandPanelWidth = 168;
inline constexpr int kThumbnailStripWidth = 180;

// w1 is W - 202 by H - 44, w2 starts at W - 180 with w1's height; the
// preview is 15 narrower and lower than w1, or 200 narrower when the strip
// is shown, which then sits at w1's width - 188 with the preview's height.
// Negative sizes of a very small window are clamped to 0.
CaptureLayout captureLayout(const QSize& window, bool stripShown);

} // namespace orvalo
