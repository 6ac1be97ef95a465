// 24-bit BGR pictures and their BMP file image: the 14-byte file header, the
// 40-byte BITMAPINFOHEADER and bottom-up rows padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kBmpHeadersSize = kBmpFileHeaderSize + kBitmapInfoHeaderSize;

// Bytes per row of a 24-bit bitmap `width` pixels wide.
inline std::size_t bmpStride(int width)
{
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
}

// A view of packed BGR24 pixels. `data` points at the top row; `stride` is
// the distance in bytes from one row to the one below it (negative for
// bottom-up storage). The pixels belong to someone else.
struct BgrView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// An owned top-down BGR24 picture with rows of width * 3 bytes.
struct BgrPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    BgrView view() const
    {
        return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 3};
    }
};

// The 40-byte BITMAPINFOHEADER of a bottom-up 24-bit picture (BI_RGB).
std::vector<std::uint8_t> bitmapInfoHeader(int width, int height);

// The BMP file image of a bottom-up 24-bit picture with zeroed pixels: callers
// fill the rows after the 54 bytes of headers (row 0 = bottom row).
std::vector<std::uint8_t> makeBmp(int width, int height);

// The BMP file image of `picture`.
std::vector<std::uint8_t> bmpFromView(const BgrView& picture);

// The pixels of a 24-bit uncompressed BMP file image (either row order);
// empty with `error` set when the bytes are not one.
std::optional<BgrView> parseBmp(std::span<const std::uint8_t> bmp, std::string* error);

} // namespace orvalo
