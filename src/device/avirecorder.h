// An AVI file being recorded: libavformat's AVI muxer fed by one of our
// encoders at a constant frame period. The file is complete (with its idx1
// index) once finish() has run; the destructor finishes it too.
//
// A recording never runs the disk or the file-size limit dry: before each
// picture it checks the room left (free space of the file system, the
// process's file-size limit) against what finishing the file still needs,
// and refuses the picture with DiskFull while the index still fits, so a
// recording cut short by a full disk is still a whole, playable file.
#pragma once

#include "core/error.h"
#include "media/bitmap.h"
#include "media/ffmpeg.h"
#include "media/videoencoder.h"

#include <QString>

#include <chrono>
#include <memory>

namespace orvalo {

// Not thread-safe: one thread at a time (the capture thread while recording,
// a background thread that finishes it afterwards).
class AviRecorder {
public:
    // Creates `path` for pictures of `width` x `height` at one picture per
    // `periodMs` milliseconds; null with `error` on failure, and then no
    // file is left behind.
    static std::unique_ptr<AviRecorder> create(const QString& path, VideoCodecChoice codec,
                                               int width, int height, int periodMs, Error* error);
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Writes the decoded `picture` (as it is when it has the file's size
    // and pixel format, else converted in one step) as picture number
    // `index` (0, 1, ... at the frame period; gaps stay empty in time).
    // DiskFull when the room left would not hold this picture and the index.
    bool write(const AVFrame* picture, std::int64_t index, Error* error);
    // Drains the encoder and writes the index and headers. Idempotent.
    bool finish(Error* error);

    const QString& path() const { return m_path; }
    std::int64_t picturesWritten() const { return m_written; }

    // Bytes kept free for finishing the file: the trailer and the index
    // entries of `packets` pictures.
    static std::int64_t finishReserve(std::int64_t packets);

private:
    AviRecorder() = default;
    bool writePacket(AVPacket* packet);
    bool roomForNextPicture();

    QString m_path;
    AvOutputPtr m_output;
    AVStream* m_stream = nullptr; // owned by m_output
    VideoEncoder m_encoder;
    std::int64_t m_written = 0;
    std::int64_t m_largestPacket = 0;
    std::int64_t m_sizeLimit = -1; // the process's file-size limit, -1 none
    std::int64_t m_freeBytes = -1; // free space when last asked
    std::chrono::steady_clock::time_point m_freeAskedAt;
    bool m_finished = true; // until the header is written
    Error m_writeError;
};

} // namespace orvalo
