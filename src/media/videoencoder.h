// Video encoding of BGR24 pictures through libavcodec: the compressors offered
// for recordings and the low-latency H.264 used for compressed frame records.
#pragma once

#include "media/bitmap.h"
#include "media/ffmpeg.h"

#include <functional>
#include <string>
#include <vector>

namespace orvalo {

enum class VideoCodecChoice { H264, Mjpeg, Mpeg4, Ffv1, Raw };

struct VideoCodecInfo {
    VideoCodecChoice choice;
    const char* encoderName; // libavcodec encoder name
    const char* displayName; // shown in the compression dialog
};

// Every compressor we know, preferred first.
const std::vector<VideoCodecInfo>& videoCodecs();
// Those whose encoder this FFmpeg build has.
std::vector<VideoCodecInfo> availableVideoCodecs();
const VideoCodecInfo& videoCodecInfo(VideoCodecChoice choice);

// The libx264 settings of every H.264 stream we write. No B-frames and no
// look-ahead, so each picture in gives its packet out at once. The same text
// is given to the ffmpeg command line by the benchmarks (-preset, -tune, -crf,
// -x264-params).
inline constexpr const char* kX264Preset = "veryfast";
inline constexpr const char* kX264Tune = "zerolatency";
inline constexpr int kX264Crf = 23;
// Frame records: the VBV buffer keeps every picture, key frames included,
// well under the 165535 bytes a record may hold, and the
// chroma QP offset spends fewer bits on colour. Records are encoded from
// the decoder's own 4:2:0 planes, which keep sharper colour edges than the
// pictures converted through BGR did; the offset brings the size back below
// what those took while the stored quality stays higher (bench/README.md).
inline constexpr const char* kX264RecordParams =
    "vbv-maxrate=20000:vbv-bufsize=1100:chroma-qp-offset=4";

struct EncoderSetup {
    VideoCodecChoice codec = VideoCodecChoice::H264;
    int width = 0;  // encoded size; odd sizes are rounded down to even for
    int height = 0; // the 4:2:0 codecs
    AVRational timeBase{1, 25};
    int gopSize = 10;
    bool recordLimits = false; // kX264RecordParams
    int crf = kX264Crf;        // H.264 quality, 0 (best) ... 51
};

// One encoder. Not thread-safe: one thread at a time.
class VideoEncoder {
public:
    using PacketSink = std::function<bool(AVPacket* packet)>;

    bool open(const EncoderSetup& setup, Error* error);
    bool isOpen() const { return m_context != nullptr; }
    void close();
    const AVCodecContext* context() const { return m_context.get(); }

    // Scales `picture` to the encoded size, encodes it with presentation time
    // `pts` (in the time base) and hands every packet that comes out to
    // `sink`. `key` forces a key frame. False with `error` on failure.
    bool encode(const PixelRows& picture, std::int64_t pts, bool key, const PacketSink& sink,
                Error* error);
    // The same for a decoded picture in its own pixel format: a picture of
    // the encoder's size and format goes in as it is (no conversion), any
    // other is converted (and scaled) in one step.
    bool encode(const AVFrame* picture, std::int64_t pts, bool key, const PacketSink& sink,
                Error* error);
    // Drains the packets the encoder still holds.
    bool flush(const PacketSink& sink, Error* error);

private:
    bool drain(const PacketSink& sink, Error* error);
    // m_frame, ready to be written into; false (with the failure) when not.
    bool writableFrame(Error* error);
    bool send(AVFrame* frame, std::int64_t pts, bool key, const PacketSink& sink, Error* error);

    AvCodecContextPtr m_context;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    CachedSwsContext m_sws; // cached between pictures of one size
    AvFramePtr m_input;  // a decoded picture passed on as it is (a reference)
};

} // namespace orvalo
