// Windows bitmaps: reading every depth a BMP file can have (1, 2, 4 and 8
// bits with a palette, 16 and 32 bits with or without bit fields, 24 bits,
// RLE4 and RLE8), top-down and bottom-up, with the OS/2 and Windows headers
// up to version 5; and writing 24-bit files.
#pragma once

#include "convert/picture.h"

namespace orvalo {

// A whole .bmp file (14-byte file header first).
DecodeResult decodeBmp(std::span<const std::uint8_t> bytes, Picture& picture);

// A header-less bitmap as stored in an icon: the info header first, the
// height counting the colour bitmap and the 1-bit transparency mask below
// it. The result is RGBA.
DecodeResult decodeIconBitmap(std::span<const std::uint8_t> bytes, Picture& picture);

// The rows of an uncompressed 24-bit BMP file in place, without decoding
// (the program's own photos are such files). False for any other file, and
// for one that decodeBmp would refuse; decodeBmp says why.
bool viewBmp24(std::span<const std::uint8_t> bytes, PixelRows& rows);

// A 24-bit bottom-up BMP file.
std::vector<std::uint8_t> encodeBmp24(const PixelRows& rows);

} // namespace orvalo
