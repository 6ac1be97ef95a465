#include "media/pictureconvert.h"

#include "media/bitmap.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace orvalo {

namespace {

// A picture of `width` x `height` in `format` with FFmpeg's own row
// alignment and padding, reused while those stay the same.
AVFrame* paddedPicture(AvFramePtr& padded, int width, int height, AVPixelFormat format)
{
    if (padded && padded->width == width && padded->height == height &&
        padded->format == format)
        return padded.get();
    padded = makeFrame();
    if (!padded)
        return nullptr;
    padded->width = width;
    padded->height = height;
    padded->format = format;
    if (av_frame_get_buffer(padded.get(), 0) < 0) {
        padded.reset();
        return nullptr;
    }
    return padded.get();
}

} // namespace

bool scalePacked(PictureScaler& scaler, const AVFrame* picture, int width, int height,
                 AVPixelFormat format, int flags, std::uint8_t* pixels, int stride)
{
    if (!picture || picture->width <= 0 || picture->height <= 0 || picture->format < 0 ||
        width <= 0 || height <= 0)
        return false;
    const int rowBytes = av_image_get_linesize(format, width, 0);
    if (rowBytes <= 0 || rowBytes > (stride < 0 ? -stride : stride))
        return false;
    scaler.context.prepare(picture->width, picture->height, AVPixelFormat(picture->format), width,
                           height, format, flags);
    AVFrame* padded = paddedPicture(scaler.padded, width, height, format);
    if (!scaler.context || !padded)
        return false;
    if (sws_scale(scaler.context.get(), picture->data, picture->linesize, 0, picture->height,
                  padded->data, padded->linesize) != height)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + std::ptrdiff_t(y) * stride,
                    padded->data[0] + std::ptrdiff_t(y) * padded->linesize[0],
                    std::size_t(rowBytes));
    return true;
}

std::vector<std::uint8_t> bmpFromPicture(PictureScaler& scaler, const AVFrame* picture)
{
    const int width = picture ? picture->width : 0;
    const int height = picture ? picture->height : 0;
    if (width <= 0 || height <= 0 || picture->format < 0)
        return {};
    std::vector<std::uint8_t> bmp = makeBmp(width, height);
    // Bottom-up rows: the top picture row goes to the last BMP row.
    const int stride = int(bmpStride(width));
    std::uint8_t* last = bmp.data() + kBmpHeadersSize + std::size_t(height - 1) * stride;
    if (!scalePacked(scaler, picture, width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR, last,
                     -stride))
        return {};
    return bmp;
}

bool scaleToRgb32(PictureScaler& scaler, const AVFrame* picture, int width, int height,
                  std::uint8_t* pixels, int stride)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return false;
    // A small picture from a large one: area averaging keeps it clean.
    const bool shrinking = width * 2 <= picture->width && height * 2 <= picture->height;
    return scalePacked(scaler, picture, width, height, AV_PIX_FMT_BGRA,
                       shrinking ? SWS_AREA : SWS_BILINEAR, pixels, stride);
}

} // namespace orvalo
