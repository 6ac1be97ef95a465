// Geometry of the playback window for a given outer size: the picture panel
// w1 with its three views, the file panel w2 and the play panel w3.
#pragma once

#include <QRect>
#include <QSize>

namespace orvalo {

struct PlaybackLayout {
    // In window coordinates.
    QRect w1;
    QRect w2;
    QRect w3;
    // In w1: V1, G1 and T1 share one place.
    QRect view;
    // In w2.
    QRect list;         // L1
    QRect saveButton;   // 保存按钮
    QRect deleteButton; // 删除按钮
    // In w3.
    QRect playButton; // 超级按钮1
    QRect position;   // 播放条
    QRect clock;      // 当前时间
    QRect fastLabel;  // "快"
    QRect speed;      // 播放速度
    QRect slowLabel;  // "慢"
};

// For W x H: w1 is W - 252 by H - 94, the views 15 smaller each way at
// (8, 8); w2 starts at W - 230 and is w1's height + 50 high, L1 is w2's
// height - 100 high and both buttons stand at w2's height - 40; w3 starts
// at w1's height + 35 and is as wide as w1. Sizes of a very small window
// are clamped to 0.
PlaybackLayout layoutPlayback(const QSize& window);

// Where a picture of `picture` size stands in `view`: as large as fits with
// its aspect ratio, centred (the whole view for an empty size).
QRect fittedPicture(const QRect& view, const QSize& picture);

// Where the date-time label (its wanted size `text`) stands for a picture
// of `picture` size in `view` (both in w1's coordinates): in the band below
// the picture when the picture leaves one tall enough, else over the foot
// of the picture at its left. Either way clear of the picture's top, where
// cameras print a time stamp of their own, and never wider than the view.
QRect statusPlace(const QRect& view, const QSize& picture, const QSize& text);

} // namespace orvalo
