// Decoded pictures turned into what the program shows and stores, each in
// one scaling step from the decoder's own format. Callers keep a scaler
// cache per use (one thread at a time).
#pragma once

#include "media/ffmpeg.h"

#include <cstdint>
#include <vector>

namespace orvalo {

// The BMP file image (54 bytes of headers, bottom-up BGR24 rows) of
// `picture` at its own size; empty when it cannot be converted.
std::vector<std::uint8_t> bmpFromPicture(SwsContextPtr& cache, const AVFrame* picture);

// `picture` scaled to `width` x `height` into 32-bit pixels laid out as Qt's
// RGB32 (bytes B, G, R, 255) at `pixels`, rows `stride` bytes apart. False
// when it cannot be converted.
bool scaleToRgb32(SwsContextPtr& cache, const AVFrame* picture, int width, int height,
                  std::uint8_t* pixels, int stride);

} // namespace orvalo
