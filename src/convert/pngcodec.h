// PNG through libpng: reading every colour type and depth (16-bit samples
// are scaled to 8, palettes and grey expanded, transparency kept as alpha),
// and writing 24-bit colour files.
#pragma once

#include "core/error.h"
#include "media/picture.h"

namespace orvalo {

// RGB, or RGBA when the file has alpha or a transparent colour. A file cut
// short anywhere before its end chunk is Truncated. `cancel` is looked at
// per row of each pass.
DecodeResult decodePng(std::span<const std::uint8_t> bytes, Picture& picture,
                       DecodeCancel cancel = nullptr);

// A PNG of colour type 2 (RGB) with 8 bits per sample. False, with
// libpng's message in `error`, when encoding fails.
bool encodePng24(const PixelRows& rows, std::vector<std::uint8_t>& out, Error* error);

} // namespace orvalo
