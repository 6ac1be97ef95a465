#include "surveillance/motioncheck.h"

#include "media/bitmap.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace orvalo {

namespace {

// Green of pixel (x, y), counted from the top left; 0 outside the picture.
int greenAt(const std::optional<PixelRows>& picture, int x, int y)
{
    if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height)
        return 0;
    return picture->top[y * picture->stride + std::ptrdiff_t(x) * 3 + 1];
}

std::optional<PixelRows> load(std::span<const std::uint8_t> bmp)
{
    if (bmp.empty())
        return std::nullopt;
    return viewBmp24(bmp, nullptr);
}

} // namespace

MotionResult CheckMotion(MotionLine& line, std::span<const std::uint8_t> bmp, int threshold,
                         int rowStep, int columnStep)
{
    const std::optional<PixelRows> current = load(bmp);
    const std::optional<PixelRows> previous = load(line.previousFrame);
    const int width = current ? current->width : -1;
    const int height = current ? current->height : -1;
    const int rows = rowStep > 0 ? height / rowStep : 0;
    const int columns = columnStep > 0 ? width / columnStep : 0;
    int balance = 0;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            const int x = j * columnStep;
            const int y = i * rowStep;
            const int change = std::abs(greenAt(current, x, y) - greenAt(previous, x, y));
            balance += change > threshold ? 1 : -1;
        }
    }
    if (current)
        line.previousFrame.assign(bmp.begin(), bmp.end());
    else
        line.previousFrame.clear();
    MotionResult result;
    result.balance = balance;
    result.alarm = std::abs(balance - line.motionBalance) > kAlarmJump;
    line.motionBalance = balance;
    return result;
}

} // namespace orvalo
