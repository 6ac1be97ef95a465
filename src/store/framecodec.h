// Turning captured pictures into compressed frame records and back.
#pragma once

#include "media/bitmap.h"
#include "media/videodecoder.h"
#include "media/videoencoder.h"
#include "store/framerecord.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

// Compresses the pictures of one sequence into H.264 records: the first
// record after a restart and every 10th one after it are key frames. A change
// of picture size restarts the sequence. Not thread-safe: callers serialise.
class FrameCompressor {
public:
    static constexpr int kKeyFrameInterval = 10;

    // Opens the encoder for pictures of `width` x `height`; false with
    // `error` when it cannot be opened.
    bool open(int width, int height, Error* error);
    // The quality the next key frame starts with: the default, raised when a
    // picture did not fit in a record (see compress).
    int crf() const { return m_crf; }
    // The next record starts a new sequence with a key frame.
    void restart();
    // The record of the 24-bit BMP file image `bmp` (as FrameArrived delivers
    // it); empty with `error` set on failure, after which the next record is a
    // key frame again. A picture too large for a record is encoded again at
    // a lower quality as the key frame of a new sequence.
    std::vector<std::uint8_t> compress(std::span<const std::uint8_t> bmp, Error* error);
    // The same for a decoded picture, taken in its own pixel format (no
    // conversion through BGR); the record keeps at least the quality its BMP
    // would give.
    std::vector<std::uint8_t> compress(const AVFrame* picture, Error* error);

private:
    using EncodeOnce = std::function<bool(std::int64_t pts, bool key,
                                          const VideoEncoder::PacketSink& sink, Error* error)>;
    std::vector<std::uint8_t> compressPicture(int width, int height,
                                              const RecordFormatBlock& format,
                                              const EncodeOnce& encode, Error* error);

    VideoEncoder m_encoder;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_index = 0; // records since the last restart
    std::int64_t m_pts = 0;   // pictures given to the open encoder: always rising
    int m_crf = kX264Crf;
};

// Decodes the records of one sequence in order (either codec). A record of
// another codec or format block reopens the decoder. Not thread-safe.
class FrameRecordDecoder {
public:
    // `bitexact` asks the decoder for reproducible output (for comparisons).
    explicit FrameRecordDecoder(bool bitexact = false) : m_bitexact(bitexact) {}

    // Decodes `record` into the decoder's own picture (valid until the next
    // call); null with `error` set when it is refused or does not decode.
    const AVFrame* decodeFrame(std::span<const std::uint8_t> record, Error* error);
    // Decodes `record` into a top-down BGR24 picture.
    bool decode(std::span<const std::uint8_t> record, BgrPicture& out, Error* error);
    // Forgets earlier records (decoding must restart at a key frame).
    void reset();

private:
    VideoDecoder m_decoder;
    RecordCodec m_codec = RecordCodec::H264;
    RecordFormatBlock m_format{};
    bool m_bitexact = false;
};

} // namespace orvalo
