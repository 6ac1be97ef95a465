// Any picture the converter reads, told apart by its first bytes (never by
// its file name): BMP, JPEG, GIF, PNG, ICO and CUR.
#pragma once

#include "media/picture.h"

namespace orvalo {

enum class PictureFormat { Unknown, Bmp, Jpeg, Gif, Png, Icon };

PictureFormat sniffPictureFormat(std::span<const std::uint8_t> bytes);

// RGB or RGBA, as the format gives it. May run on any thread; raising
// `cancel` from another one ends the decoding within moments (Cancelled).
DecodeResult decodePicture(std::span<const std::uint8_t> bytes, Picture& picture,
                           DecodeCancel cancel = nullptr);

} // namespace orvalo
