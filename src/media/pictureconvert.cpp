#include "media/pictureconvert.h"

#include "media/bitmap.h"

namespace orvalo {

std::vector<std::uint8_t> bmpFromPicture(SwsContextPtr& cache, const AVFrame* picture)
{
    const int width = picture ? picture->width : 0;
    const int height = picture ? picture->height : 0;
    if (width <= 0 || height <= 0 || picture->format < 0)
        return {};
    cacheSwsContext(cache, width, height, AVPixelFormat(picture->format), width, height,
                    AV_PIX_FMT_BGR24, SWS_BILINEAR);
    if (!cache)
        return {};
    std::vector<std::uint8_t> bmp = makeBmp(width, height);
    // Bottom-up rows: the top picture row goes to the last BMP row.
    const int stride = int(bmpStride(width));
    std::uint8_t* dst[1] = {bmp.data() + kBmpHeadersSize + std::size_t(height - 1) * stride};
    const int dstStride[1] = {-stride};
    sws_scale(cache.get(), picture->data, picture->linesize, 0, height, dst, dstStride);
    return bmp;
}

bool scaleToRgb32(SwsContextPtr& cache, const AVFrame* picture, int width, int height,
                  std::uint8_t* pixels, int stride)
{
    if (!picture || picture->width <= 0 || picture->height <= 0 || picture->format < 0 ||
        width <= 0 || height <= 0)
        return false;
    // A small picture from a large one: area averaging keeps it clean.
    const bool shrinking = width * 2 <= picture->width && height * 2 <= picture->height;
    cacheSwsContext(cache, picture->width, picture->height, AVPixelFormat(picture->format), width,
                    height, AV_PIX_FMT_BGRA, shrinking ? SWS_AREA : SWS_BILINEAR);
    if (!cache)
        return false;
    std::uint8_t* dst[1] = {pixels};
    const int dstStride[1] = {stride};
    sws_scale(cache.get(), picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    return true;
}

} // namespace orvalo
