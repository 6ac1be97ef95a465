// Fuzz target: the converter's picture readers (BMP, GIF, ICO, PNG, JPEG,
// told apart by their first bytes) and, for what they accept, the flattening
// and the BMP writer that follow in a conversion.
#include "convert/bmpcodec.h"
#include "convert/imagedecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvalo::Picture picture;
    if (!orvalo::decodePicture(std::span(data, size), picture).ok())
        return 0;
    if (std::size_t(picture.width) * std::size_t(picture.height) <= 1u << 20)
        orvalo::encodeBmp24(picture);
    return 0;
}
