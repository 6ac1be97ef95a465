// Reading the pictures of an AVI recording with FFmpeg: in order, and from
// any frame number. Not thread-safe; the AVI player's worker owns one.
//
// Frame numbers count the file's picture intervals from 0, empty intervals
// (a recorder's gaps) included, so that a frame number is a time. A file
// whose recorder was killed has no index and no frame count in its header:
// opening reads such a file through once to count its frames and to note
// its key frames, so that it still plays, and seeks, as far as it goes.
#pragma once

#include "media/ffmpeg.h"
#include "media/pictureconvert.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace orvalo {

struct AviPicture {
    QImage image;            // top-down, 24-bit
    std::int64_t frame = -1; // 0-based frame number
};

class AviReader {
public:
    using Cancelled = std::function<bool()>;

    AviReader() = default;
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;
    ~AviReader();

    // Opens `path` and positions before its first picture. `cancelled` is
    // asked now and then while a file without index is read through. False
    // with `error`; a file whose contents are not AVI (a playlist under an
    // AVI's name, say) is refused before FFmpeg opens it.
    bool open(const QString& path, const Cancelled& cancelled, Error* error);
    void close();
    bool isOpen() const { return bool(m_input); }

    std::int64_t frameCount() const { return m_count; }
    AVRational frameRate() const { return m_rate; } // pictures per second

    // The next picture in file order. False at the end of what can be
    // decoded (`error` then stays empty) or when reading fails.
    bool next(AviPicture* picture, Error* error);
    // The picture of `frame` (clamped to the file), decoded from the key
    // frame at or before it; when that interval is empty, the next picture
    // after it; at the end of a cut-off file, the last one there is.
    bool seek(std::int64_t frame, AviPicture* picture, Error* error);

private:
    bool openInput(const QString& path, Error* error);
    bool countFrames(const Cancelled& cancelled, Error* error);
    bool rewindTo(std::int64_t frame, Error* error);
    // Decodes up to the next picture, which is kept in m_held.
    bool decodeNext(std::int64_t* frame, Error* error);
    bool convertHeld(AviPicture* picture, Error* error);
    std::int64_t frameOf(std::int64_t timestamp) const;
    std::int64_t timestampOf(std::int64_t frame) const;

    QString m_path;
    AvInputPtr m_input;
    AvCodecContextPtr m_decoder;
    AvPacketPtr m_packet;
    AvFramePtr m_frame;
    AvFramePtr m_held; // the last picture decoded
    std::int64_t m_heldFrame = -1;
    PictureScaler m_scaler; // kept between pictures of one size
    int m_stream = -1;
    AVRational m_timeBase{1, 1};
    AVRational m_rate{25, 1};
    std::int64_t m_start = 0; // timestamp of frame 0
    std::int64_t m_count = 0;
    std::vector<std::int64_t> m_keyFrames; // only for files read through at opening
    bool m_draining = false;               // the demuxer is at its end
};

} // namespace orvalo
