#include "capture/capturelayout.h"

#include <algorithm>

namespace orvalo {

namespace {
constexpr int kPanelLeft = 10; // w1's left edge; w2 ends 12 from the right
constexpr int kPanelTop = 32;  // below the skinned caption
constexpr int kViewInset = 7;  // the preview's left and top inside w1
} // namespace

CaptureLayout captureLayout(const QSize& window, bool stripShown)
{
    auto clamp = [](int v) { return std::max(v, 0); };
    CaptureLayout l;
    const int w1Width = clamp(window.width() - 202);
    const int w1Height = clamp(window.height() - 44);
    l.w1 = QRect(kPanelLeft, kPanelTop, w1Width, w1Height);
    l.w2 = QRect(window.width() - 180, kPanelTop, kCommandPanelWidth, w1Height);
    const int v1Height = clamp(w1Height - 15);
    const int v1Width = clamp(stripShown ? w1Width - 200 : w1Width - 15);
    l.v1 = QRect(kViewInset, kViewInset, v1Width, v1Height);
    l.tp1 = l.v1;
    l.fb1 = QRect(w1Width - 188, kViewInset, kThumbnailStripWidth, v1Height);
    return l;
}

} // namespace orvalo
