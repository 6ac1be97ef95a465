// GIF pictures (87a and 89a): the first image, placed on the logical screen,
// with its transparent colour; interlaced images included.
#pragma once

#include "media/picture.h"

namespace orvalo {

// The result is RGBA; what the first image does not cover, and its
// transparent colour, stay transparent.
DecodeResult decodeGif(std::span<const std::uint8_t> bytes, Picture& picture);

} // namespace orvalo
