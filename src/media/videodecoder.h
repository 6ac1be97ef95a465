// Decoding of single video packets into BGR24 pictures, one packet in and at
// most one picture out (no frame threading, so nothing is held back).
#pragma once

#include "media/bitmap.h"
#include "media/ffmpeg.h"
#include "media/pictureconvert.h"

#include <span>
#include <string>

namespace orvalo {

// The largest picture a decoder accepts, in pixels (4096 x 4096).
inline constexpr std::int64_t kMaxDecodedPixels = 4096 * 4096;

// One decoder. Not thread-safe: one thread at a time.
class VideoDecoder {
public:
    ~VideoDecoder();
    // Opens the decoder of `codec` with `extradata` (may be empty) and the
    // coded size (0 when the stream carries it). `bitexact` asks for
    // reproducible output.
    bool open(AVCodecID codec, std::span<const std::uint8_t> extradata, int width, int height,
              bool bitexact, Error* error);
    bool isOpen() const { return m_context != nullptr; }
    void close();
    AVCodecID codecId() const { return m_context ? m_context->codec_id : AV_CODEC_ID_NONE; }

    // Decodes one packet. Returns the picture it completes (owned by the
    // decoder, valid until the next call) or null with `error` set.
    const AVFrame* decode(std::span<const std::uint8_t> data, Error* error);

    // Converts a decoded picture to top-down BGR24 in `out`.
    bool toBgr(const AVFrame* frame, BgrPicture& out, Error* error);

private:
    AvCodecContextPtr m_context;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    PictureScaler m_scaler; // kept between pictures of one size
};

} // namespace orvalo
