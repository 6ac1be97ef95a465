// Windows bitmaps, the program's one BMP module. Reading takes every depth a
// BMP file can have (1, 2, 4 and 8 bits with a palette, 16 and 32 bits with
// or without bit fields, 24 bits, RLE4 and RLE8), top-down and bottom-up,
// with the OS/2 and Windows headers up to version 5. The program's own
// pictures (camera frames, snapshots) are uncompressed 24-bit files: the
// 14-byte file header, the 40-byte BITMAPINFOHEADER and bottom-up rows
// padded to 4 bytes; those are viewed in place and written here.
#pragma once

#include "core/error.h"
#include "media/picture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A whole .bmp file (14-byte file header first).
DecodeResult decodeBmp(std::span<const std::uint8_t> bytes, Picture& picture,
                       DecodeCancel cancel = nullptr);

// A header-less bitmap as stored in an icon: the info header first, the
// height counting the colour bitmap and the 1-bit transparency mask below
// it. The result is RGBA.
DecodeResult decodeIconBitmap(std::span<const std::uint8_t> bytes, Picture& picture,
                              DecodeCancel cancel = nullptr);

// The rows of an uncompressed 24-bit BMP file in place, without decoding
// (either row order). Empty with `error` (InvalidInput) for any other file
// and for one that decodeBmp would refuse.
std::optional<PixelRows> viewBmp24(std::span<const std::uint8_t> bytes, Error* error = nullptr);

// The 40-byte BITMAPINFOHEADER of a bottom-up 24-bit picture (BI_RGB).
std::vector<std::uint8_t> bitmapInfoHeader(int width, int height);

// The BMP file image of a bottom-up 24-bit picture with zeroed pixels: callers
// fill the rows after the 54 bytes of headers (row 0 = bottom row). The
// resolution is `pixelsPerMetre` each way (0: none given).
std::vector<std::uint8_t> makeBmp(int width, int height, int pixelsPerMetre = 0);

// A 24-bit bottom-up BMP file of `rows` (either channel order).
std::vector<std::uint8_t> encodeBmp24(const PixelRows& rows, int pixelsPerMetre = 0);

// 72 dots per inch, the resolution files written for the user carry.
inline constexpr int kBmp72Dpi = 2835;

} // namespace orvalo
