#include "playback/playbacklayout.h"

#include <algorithm>

namespace orvalo {

namespace {
constexpr int kPanelLeft = 10;   // w1 and w3
constexpr int kPanelTop = 32;    // w1 and w2, below the skinned caption
constexpr int kRightMargin = 12; // w2 ends this far from the window's right edge
constexpr int kViewInset = 8;
constexpr int kListTop = 54; // below "文件选择：" and the three source buttons
constexpr int kButtonHeight = 28;
constexpr int kPlayButtonWidth = 38;
constexpr int kPlayButtonHeight = 32;
constexpr int kClockWidth = 124;
constexpr int kSpeedWidth = 96;
constexpr int kWordWidth = 16; // "快", "慢"
constexpr int kGap = 6;
} // namespace

PlaybackLayout layoutPlayback(const QSize& window)
{
    auto atLeast0 = [](int v) { return std::max(v, 0); };
    PlaybackLayout l;
    const int w1Width = atLeast0(window.width() - 252);
    const int w1Height = atLeast0(window.height() - 94);
    l.w1 = QRect(kPanelLeft, kPanelTop, w1Width, w1Height);
    l.view = QRect(kViewInset, kViewInset, atLeast0(w1Width - 15), atLeast0(w1Height - 15));

    const int w2Left = window.width() - 230;
    const int w2Height = w1Height + 50;
    l.w2 = QRect(w2Left, kPanelTop, atLeast0(window.width() - kRightMargin - w2Left), w2Height);
    const int inner = atLeast0(l.w2.width() - 2 * 10);
    l.list = QRect(10, kListTop, inner, atLeast0(w2Height - 100));
    const int buttonsTop = w2Height - 40;
    const int deleteWidth = 70;
    l.saveButton = QRect(10, buttonsTop, atLeast0(inner - deleteWidth - kGap), kButtonHeight);
    l.deleteButton = QRect(10 + inner - deleteWidth, buttonsTop, deleteWidth, kButtonHeight);

    const int w3Top = w1Height + 35;
    l.w3 = QRect(kPanelLeft, w3Top, w1Width, atLeast0(window.height() - kRightMargin - w3Top));
    const int middle = l.w3.height() / 2;
    l.playButton = QRect(8, middle - kPlayButtonHeight / 2, kPlayButtonWidth, kPlayButtonHeight);
    const int rowTop = middle - 10;
    int right = w1Width - 8;
    l.slowLabel = QRect(right - kWordWidth, rowTop, kWordWidth, 20);
    right = l.slowLabel.left() - 2;
    l.speed = QRect(right - kSpeedWidth, rowTop, kSpeedWidth, 20);
    right = l.speed.left() - 2;
    l.fastLabel = QRect(right - kWordWidth, rowTop, kWordWidth, 20);
    right = l.fastLabel.left() - kGap;
    l.clock = QRect(right - kClockWidth, rowTop, kClockWidth, 20);
    const int positionLeft = l.playButton.right() + 1 + kGap;
    l.position = QRect(positionLeft, rowTop, atLeast0(l.clock.left() - kGap - positionLeft), 20);
    return l;
}

QRect fittedPicture(const QRect& view, const QSize& picture)
{
    if (picture.isEmpty() || view.isEmpty())
        return view;
    const QSize fitted = picture.scaled(view.size(), Qt::KeepAspectRatio);
    return QRect(view.left() + (view.width() - fitted.width()) / 2,
                 view.top() + (view.height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

QRect statusPlace(const QRect& view, const QSize& picture, const QSize& text)
{
    constexpr int kMargin = 6;
    const QRect shown = fittedPicture(view, picture);
    const int left = shown.left() + kMargin;
    const int width = std::clamp(text.width(), 0, std::max(view.right() + 1 - kMargin - left, 0));
    const int height = text.height();
    const int band = view.bottom() - shown.bottom(); // below the picture
    if (band >= height + 2)
        return QRect(left, shown.bottom() + 1 + (band - height) / 2, width, height);
    return QRect(left, shown.bottom() + 1 - kMargin - height, width, height);
}

} // namespace orvalo
