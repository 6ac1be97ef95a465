// Reading decoded pictures from one source through libavformat. Every
// blocking call is bounded: an interrupt callback ends it when the owner asks
// to stop or when its deadline passes, so a stalled camera or server never
// holds the capture thread (and through it the window) for long.
#pragma once

#include <functional>

#include "device/sourcelist.h"
#include "media/ffmpeg.h"

#include <atomic>
#include <chrono>
#include <string>

namespace orvalo {

// Used on the capture thread only.
class SourceReader {
public:
    // `stop` is the owner's stop flag; it must outlive the reader.
    SourceReader(const SourceSpec& source, const std::atomic<bool>& stop);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Opens the source and its video decoder; false with `error`.
    bool open(Error* error);

    enum class Result { Picture, End, Failed, Stopped };
    // What the caller will do with the picture whose data has just arrived.
    enum class PictureUse {
        Full,    // decode it at full size
        Reduced, // a fraction of the size will do (see setReduction)
        None,    // nobody looks at it: skip it where every picture stands alone
    };
    // Waits for the next picture (at most the read time-out). On Picture,
    // `picture()` holds it until the next call; on End the source has ended
    // (a looping source has already started again, see rewind). `use` is
    // asked once a picture's data has arrived, so the answer is about that
    // picture. A reduced picture comes at a fraction of its size where the
    // decoder can make that cheaply (MJPEG); `pictureIsFullSize()` tells
    // which it was. A picture nobody uses is not decoded at all when the
    // codec's pictures stand alone (MJPEG, raw video), else it is decoded
    // reduced or full as the codec allows, since later pictures need it.
    Result next(Error* error, const std::function<PictureUse()>& use = {});
    bool pictureIsFullSize() const { return m_lastFull; }
    // Reduced pictures come at 1/2^level of the size (0: never reduced; at
    // most what the decoder offers). Capture thread.
    void setReduction(int level);
    int maxReduction() const { return m_maxReduction; }
    // The source's picture size, as the stream says (0 x 0 when it does not).
    int width() const;
    int height() const;
    const AVFrame* picture() const { return m_frame.get(); }
    // The picture's presentation time in microseconds (pacing of files and
    // patterns), or -1 when it has none.
    std::int64_t pictureTimeUs() const;
    // Starts a looping source again from its beginning.
    bool rewind(Error* error);
    // The FFmpeg code (AVERROR(EBUSY), AVERROR(ENODEV), ...) of the last
    // failure of open() or next(); 0 when that failure had none (a time-out,
    // no video stream).
    int failureCode() const { return m_failureCode; }
    // Whether the source's pictures come as JPEG (an MJPEG camera).
    bool sendsJpeg() const;
    // Called with every packet of the picture stream as it is read, before
    // it is decoded or skipped; valid until it returns. Capture thread.
    void setPacketTap(std::function<void(const AVPacket& packet)> tap) { m_tap = std::move(tap); }

    static constexpr std::chrono::seconds kOpenTimeout{8};
    static constexpr std::chrono::seconds kReadTimeout{5};

private:
    static int interrupted(void* opaque);
    void arm(std::chrono::steady_clock::duration timeout);
    Result readPacket(Error* error);
    bool openReducedDecoder(int level);
    AVCodecContext* decoderFor(bool reduced) const;

    const SourceSpec& m_source;
    const std::atomic<bool>& m_stop;
    // Written before each blocking call, read by the interrupt callback, both
    // on the capture thread.
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    AvInputPtr m_input;
    AvCodecContextPtr m_decoder;
    AvCodecContextPtr m_reducedDecoder; // the same codec at 1/2^m_reduction; may be null
    const AVCodec* m_codec = nullptr;
    int m_maxReduction = 0;   // what the decoder offers for reduced pictures
    bool m_intraOnly = false; // any picture may be skipped or decoded alone
    int m_reduction = 0;
    bool m_lastFull = true;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    int m_stream = -1;
    bool m_draining = false;
    int m_failureCode = 0;
    std::function<void(const AVPacket&)> m_tap;
};

} // namespace orvalo
