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

// Sixteen samples at a time, in 16-bit lanes: out = round((in * scale +
// offset) / 255) with the division by 255 done as (x + 1 + (x >> 8)) >> 8,
// exact for every x the ranges give (at most 61,215).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Words16 = std::uint16_t __attribute__((vector_size(32)));

struct RangeSqueeze {
    std::uint16_t scale;  // 219 for luma, 224 for chroma
    std::uint16_t offset; // 16 * 255 (luma) or 128 * 31 (chroma), plus 127 to round
};
constexpr RangeSqueeze kLumaSqueeze{219, 16 * 255 + 127};
constexpr RangeSqueeze kChromaSqueeze{224, 128 * 31 + 127};

inline std::uint8_t squeezeSample(std::uint8_t in, RangeSqueeze squeeze)
{
    const unsigned x = unsigned(in) * squeeze.scale + squeeze.offset;
    return std::uint8_t((x + 1 + (x >> 8)) >> 8);
}

void squeezeRow(const std::uint8_t* in, std::uint8_t* out, int count, RangeSqueeze squeeze)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        Bytes16 bytes;
        std::memcpy(&bytes, in + i, sizeof bytes);
        Words16 x = __builtin_convertvector(bytes, Words16) * squeeze.scale + squeeze.offset;
        x = (x + 1 + (x >> 8)) >> 8;
        bytes = __builtin_convertvector(x, Bytes16);
        std::memcpy(out + i, &bytes, sizeof bytes);
    }
    for (; i < count; ++i)
        out[i] = squeezeSample(in[i], squeeze);
}

void squeezePlane(const AVFrame* picture, AVFrame* limited, int plane, int width, int height,
                  RangeSqueeze squeeze)
{
    for (int y = 0; y < height; ++y)
        squeezeRow(picture->data[plane] + std::ptrdiff_t(y) * picture->linesize[plane],
                   limited->data[plane] + std::ptrdiff_t(y) * limited->linesize[plane], width,
                   squeeze);
}

} // namespace

bool isFullRange420(const AVFrame* picture)
{
    return picture &&
           (picture->format == AV_PIX_FMT_YUVJ420P ||
            (picture->format == AV_PIX_FMT_YUV420P && picture->color_range == AVCOL_RANGE_JPEG));
}

bool squeezeToVideoRange(const AVFrame* picture, AVFrame* limited)
{
    if (!isFullRange420(picture) || !limited || limited->format != AV_PIX_FMT_YUV420P ||
        picture->width != limited->width || picture->height != limited->height ||
        picture->width <= 0 || picture->height <= 0)
        return false;
    const int width = picture->width;
    const int height = picture->height;
    squeezePlane(picture, limited, 0, width, height, kLumaSqueeze);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    squeezePlane(picture, limited, 1, chromaWidth, chromaHeight, kChromaSqueeze);
    squeezePlane(picture, limited, 2, chromaWidth, chromaHeight, kChromaSqueeze);
    return true;
}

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
