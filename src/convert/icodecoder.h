// Windows icons and cursors (.ico, .cur): the largest image of the file, at
// its deepest colour, whether stored as a bitmap or as PNG.
#pragma once

#include "media/picture.h"

namespace orvalo {

// The result is RGBA, or RGB for a PNG image without alpha.
DecodeResult decodeIco(std::span<const std::uint8_t> bytes, Picture& picture,
                       DecodeCancel cancel = nullptr);

} // namespace orvalo
