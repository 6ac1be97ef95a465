// JPEG through libjpeg-turbo: reading baseline and progressive files in
// grey, YCbCr, RGB, CMYK and YCCK, and writing with the settings the
// conversion passes.
#pragma once

#include "core/error.h"
#include "media/picture.h"

namespace orvalo {

// How a JPEG file is written.
struct JpegSettings {
    int quality = 75;            // 1 to 100, libjpeg's scale
    bool greyscale = false;      // one grey component instead of three YCbCr
    bool optimiseHuffman = true; // Huffman tables made for this picture
    int smoothing = 0;           // 0 to 100, libjpeg's input smoothing
};

// RGB. A file that ends before its last scan is Truncated. `cancel` is
// looked at by libjpeg's progress hook (within each pass over the data of a
// progressive file as well) and per block of rows.
DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, Picture& picture,
                        DecodeCancel cancel = nullptr);

// False, with libjpeg's message in `error`, when encoding fails.
bool encodeJpeg(const PixelRows& rows, const JpegSettings& settings, std::vector<std::uint8_t>& out,
                Error* error);

} // namespace orvalo
