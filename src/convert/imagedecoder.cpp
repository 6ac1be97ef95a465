#include "convert/imagedecoder.h"

#include "convert/gifdecoder.h"
#include "convert/icodecoder.h"
#include "convert/jpegcodec.h"
#include "convert/pngcodec.h"
#include "media/bitmap.h"

#include <cstring>

namespace orvalo {

PictureFormat sniffPictureFormat(std::span<const std::uint8_t> bytes)
{
    const auto startsWith = [&](const char* magic, std::size_t size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
    };
    if (startsWith("BM", 2))
        return PictureFormat::Bmp;
    if (startsWith("\xFF\xD8\xFF", 3))
        return PictureFormat::Jpeg;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return PictureFormat::Gif;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    if (startsWith("\0\0\1\0", 4) || startsWith("\0\0\2\0", 4))
        return PictureFormat::Icon;
    return PictureFormat::Unknown;
}

DecodeResult decodePicture(std::span<const std::uint8_t> bytes, Picture& picture,
                           DecodeCancel cancel)
{
    switch (sniffPictureFormat(bytes)) {
    case PictureFormat::Bmp:
        return decodeBmp(bytes, picture, cancel);
    case PictureFormat::Jpeg:
        return decodeJpeg(bytes, picture, cancel);
    case PictureFormat::Gif:
        return decodeGif(bytes, picture, cancel);
    case PictureFormat::Png:
        return decodePng(bytes, picture, cancel);
    case PictureFormat::Icon:
        return decodeIco(bytes, picture, cancel);
    case PictureFormat::Unknown:
        break;
    }
    return decodeFailure(DecodeStatus::UnknownFormat, "not a picture format we read");
}

} // namespace orvalo
