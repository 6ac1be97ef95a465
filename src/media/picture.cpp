#include "media/picture.h"

namespace orvalo {

DecodeResult checkPictureSize(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return decodeFailure(DecodeStatus::Corrupt, "picture without pixels");
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        return decodeFailure(DecodeStatus::TooLarge, "picture too large");
    return DecodeResult::success();
}

DecodeResult allocatePicture(Picture& picture, int width, int height, int channels,
                             PixelStart start)
{
    if (DecodeResult r = checkPictureSize(width, height); !r.ok())
        return r;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    picture.pixels.clear();
    if (start == PixelStart::Black)
        picture.pixels.assign(size, 0);
    else
        picture.pixels.resize(size);
    return DecodeResult::success();
}

void flattenOnWhite(Picture& picture)
{
    if (picture.channels != 4)
        return;
    const std::size_t count = std::size_t(picture.width) * std::size_t(picture.height);
    std::uint8_t* out = picture.pixels.data();
    const std::uint8_t* in = picture.pixels.data();
    // In place: each RGB triple is written no later than its RGBA source is read.
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 3) {
        const unsigned alpha = in[3];
        for (int c = 0; c < 3; ++c)
            out[c] = std::uint8_t((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    picture.channels = 3;
    picture.pixels.resize(count * 3);
}

PixelRows rowsOf(const Picture& rgb)
{
    return {rgb.pixels.data(), rgb.width, rgb.height, std::ptrdiff_t(rgb.rowBytes()), false};
}

} // namespace orvalo
