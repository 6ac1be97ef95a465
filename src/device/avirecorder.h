// An AVI file being recorded: libavformat's AVI muxer fed by one of our
// encoders at a constant frame period. The file is complete (with its idx1
// index) once finish() has run; the destructor finishes it too.
#pragma once

#include "media/bitmap.h"
#include "media/ffmpeg.h"
#include "media/videoencoder.h"

#include <QString>

#include <memory>
#include <string>

namespace orvalo {

// Not thread-safe: one thread at a time (the capture thread while recording,
// the thread that ends the recording afterwards).
class AviRecorder {
public:
    // Creates `path` for pictures of `width` x `height` at one picture per
    // `periodMs` milliseconds; null with `error` on failure.
    static std::unique_ptr<AviRecorder> create(const QString& path, VideoCodecChoice codec,
                                               int width, int height, int periodMs,
                                               std::string* error);
    ~AviRecorder();

    // Writes `picture` (scaled when its size differs) as picture number
    // `index` (0, 1, ... at the frame period; gaps stay empty in time).
    bool write(const BgrView& picture, std::int64_t index, std::string* error);
    // Drains the encoder and writes the index and headers. Idempotent.
    bool finish(std::string* error);
    std::int64_t picturesWritten() const { return m_written; }

private:
    AviRecorder() = default;
    bool writePacket(AVPacket* packet);

    AvOutputPtr m_output;
    AVStream* m_stream = nullptr; // owned by m_output
    VideoEncoder m_encoder;
    std::int64_t m_written = 0;
    bool m_finished = true; // until the header is written
    std::string m_writeError;
};

} // namespace orvalo
