// Reading decoded pictures from one source through libavformat. Every
// blocking call is bounded: an interrupt callback ends it when the owner asks
// to stop or when its deadline passes, so a stalled camera or server never
// holds the capture thread (and through it the window) for long.
#pragma once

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
    bool open(std::string* error);

    enum class Result { Picture, End, Failed, Stopped };
    // Waits for the next picture (at most the read time-out). On Picture,
    // `picture()` holds it until the next call; on End the source has ended
    // (a looping source has already started again, see rewind).
    Result next(std::string* error);
    const AVFrame* picture() const { return m_frame.get(); }
    // The picture's presentation time in microseconds (pacing of files and
    // patterns), or -1 when it has none.
    std::int64_t pictureTimeUs() const;
    // Starts a looping source again from its beginning.
    bool rewind(std::string* error);

    static constexpr std::chrono::seconds kOpenTimeout{8};
    static constexpr std::chrono::seconds kReadTimeout{5};

private:
    static int interrupted(void* opaque);
    void arm(std::chrono::steady_clock::duration timeout);
    Result readPacket(std::string* error);

    const SourceSpec& m_source;
    const std::atomic<bool>& m_stop;
    // Written before each blocking call, read by the interrupt callback, both
    // on the capture thread.
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    AvInputPtr m_input;
    AvCodecContextPtr m_decoder;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    int m_stream = -1;
    bool m_draining = false;
};

} // namespace orvalo
