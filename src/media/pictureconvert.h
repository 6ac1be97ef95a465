// Decoded pictures turned into what the program shows and stores, each in
// one scaling step from the decoder's own format. Callers keep a scaler
// cache per use (one thread at a time).
#pragma once

#include "media/ffmpeg.h"

#include <cstdint>
#include <vector>

namespace orvalo {

// A scaler and the padded picture it writes into, both kept between
// pictures of one size. One thread at a time.
struct PictureScaler {
    CachedSwsContext context;
    AvFramePtr padded;
};

// `picture` scaled to `width` x `height` in the packed `format` (BGR24,
// BGRA...), its rows copied to `pixels`, `stride` bytes apart (negative for
// bottom-up rows). swscale's vector code writes whole groups of pixels and
// goes past the end of a row whose width is not a multiple of the group, so
// it writes into a padded picture of its own first and only the picture's
// bytes reach `pixels`. False when it cannot be converted.
bool scalePacked(PictureScaler& scaler, const AVFrame* picture, int width, int height,
                 AVPixelFormat format, int flags, std::uint8_t* pixels, int stride);

// The BMP file image (54 bytes of headers, bottom-up BGR24 rows) of
// `picture` at its own size; empty when it cannot be converted.
std::vector<std::uint8_t> bmpFromPicture(PictureScaler& scaler, const AVFrame* picture);

// `picture` scaled to `width` x `height` into 32-bit pixels laid out as Qt's
// RGB32 (bytes B, G, R, 255) at `pixels`, rows `stride` bytes apart. False
// when it cannot be converted.
bool scaleToRgb32(PictureScaler& scaler, const AVFrame* picture, int width, int height,
                  std::uint8_t* pixels, int stride);

// Whether `picture` is 4:2:0 with full-range samples (MJPEG decoders give
// yuvj420p), which squeezeToVideoRange takes.
bool isFullRange420(const AVFrame* picture);

// The samples of `picture` (isFullRange420) written into `limited`, a
// yuv420p picture of the same size, squeezed into the video range H.264
// records are read with: luma 16-235, chroma 16-240, each rounded to the
// nearest step. The same as swscale's conversion for the records, at a
// fraction of its cost (swscale goes through its general scaler for a
// change of range). False when the two pictures do not fit together.
bool squeezeToVideoRange(const AVFrame* picture, AVFrame* limited);

} // namespace orvalo
