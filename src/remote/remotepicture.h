// A line's picture on its way to the remote view. The feed takes it on the
// UI thread as references only (no pixels copied, nothing decoded for the
// view): the camera's own JPEG where the source sends JPEG, else the newest
// full-size picture the line decoded anyway. The server's thread turns it
// into the JPEG it sends: the camera's bytes as they came when they make a
// whole picture a phone can take, else its own encoding.
#pragma once

#include "media/ffmpeg.h"
#include "media/pictureconvert.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace orvalo {

struct RemotePicture {
    std::shared_ptr<const QByteArray> cameraJpeg; // the camera's JPEG, as it came
    std::shared_ptr<const AVFrame> frame;         // a decoded picture, full size
    QImage image;                                 // a picture in Qt's form
    bool isNull() const { return !cameraJpeg && !frame && image.isNull(); }
};

// What the headers of a JPEG picture say.
struct JpegFacts {
    // It stands alone: starts as a JPEG, has its own Huffman tables before
    // the first scan (many webcams leave them out, and browsers need them),
    // and says its size.
    bool whole = false;
    QSize size;
};
// Reads only the headers, up to the first scan; never past the bytes.
JpegFacts inspectJpeg(const QByteArray& jpeg);

// The camera's pictures up to this many pixels go out as they came; larger
// ones are encoded smaller.
inline constexpr qint64 kPassedPixels = 1920 * 1080;
// Pictures encoded here fit into this size (never enlarged).
inline constexpr QSize kEncodedMax{640, 480};

// Makes the JPEG of a line's pictures. One per line; server's thread.
class RemotePictureEncoder {
public:
    // The JPEG to send for `picture`; empty when there is none.
    QByteArray jpeg(const RemotePicture& picture);
    // How many pictures were encoded here (not passed on as they came).
    int encoded() const { return m_encoded; }

private:
    QByteArray encode(const QImage& image);

    PictureScaler m_scaler;
    int m_encoded = 0;
};

} // namespace orvalo
