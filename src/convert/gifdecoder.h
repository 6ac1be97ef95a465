// GIF pictures (87a and 89a): the first image, placed on the logical screen,
// with its transparent colour; interlaced images included.
#pragma once

#include "media/picture.h"

namespace orvalo {

// The result is RGBA; what the first image does not cover, and its
// transparent colour, stay transparent. `cancel` is looked at per block
// of the file and per few thousand codes and rows of the image.
DecodeResult decodeGif(std::span<const std::uint8_t> bytes, Picture& picture,
                       DecodeCancel cancel = nullptr);

} // namespace orvalo
