// The motion check: a line's snapshot is compared with the one of its
// previous check on a coarse grid of green values, and the comparison is
// reduced to one signed count, the motion balance. A jump of the balance
// between two checks is what raises an alarm.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

namespace orvalo {

inline constexpr int kSnapshotSide = 80;     // snapshots are 80 x 80
inline constexpr int kMotionThreshold = 102; // green difference that counts as changed
inline constexpr int kAlarmJump = 100;       // balance move that raises an alarm
inline constexpr int kSampleRowStep = 2;
inline constexpr int kSampleColumnStep = 2;

// What one line keeps between its checks.
struct MotionLine {
    std::vector<std::uint8_t> previousFrame; // BMP bytes; empty before the first check
    int motionBalance = 0;
};

struct MotionResult {
    int balance = 0;
    bool alarm = false; // the balance moved by more than kAlarmJump
};

// Compares the 24-bit BMP `bmp` with `line`'s previous frame: for
// i = 1 ... h / rowStep and j = 1 ... w / columnStep, the pixel at
// (j * columnStep, i * rowStep) counts +1 when the green values differ by
// more than `threshold`, else -1. Pixels outside a picture, and every pixel
// of a picture that does not load, read 0. The new picture and balance
// replace the line's.
MotionResult CheckMotion(MotionLine& line, std::span<const std::uint8_t> bmp, int threshold,
                         int rowStep = kSampleRowStep, int columnStep = kSampleColumnStep);

} // namespace orvalo
