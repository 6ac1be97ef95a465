// Fuzz target: the converter's picture readers (BMP, GIF, ICO, PNG, JPEG,
// told apart by their first bytes), the in-place view of 24-bit BMP files,
// and, for what they accept, the flattening and the BMP writer that follow
// in a conversion.
#include "convert/imagedecoder.h"
#include "media/bitmap.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::int64_t kLargestWritten = 1 << 20; // pixels; keeps each run quick

bool smallEnough(int width, int height)
{
    return std::int64_t(width) * height <= kLargestWritten;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto rows = orvalo::viewBmp24(bytes); rows && smallEnough(rows->width, rows->height))
        orvalo::encodeBmp24(*rows); // reads every row of the view
    orvalo::Picture picture;
    if (!orvalo::decodePicture(bytes, picture).ok())
        return 0;
    if (smallEnough(picture.width, picture.height)) {
        orvalo::flattenOnWhite(picture);
        orvalo::encodeBmp24(orvalo::rowsOf(picture));
    }
    return 0;
}
