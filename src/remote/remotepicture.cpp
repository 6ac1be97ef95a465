#include "remote/remotepicture.h"

#include <QBuffer>
#include <QImageWriter>

namespace orvalo {

namespace {

constexpr int kQuality = 70;

// `size` shrunk to fit into kEncodedMax with its aspect ratio.
QSize fitted(const QSize& size)
{
    if (size.width() <= kEncodedMax.width() && size.height() <= kEncodedMax.height())
        return size;
    return size.scaled(kEncodedMax, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

JpegFacts inspectJpeg(const QByteArray& jpeg)
{
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    JpegFacts facts;
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return facts;
    bool huffman = false;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (b[at] != 0xFF)
            return facts;
        const unsigned marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            at += 2;
            continue;
        }
        const int length = (b[at + 2] << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > size)
            return facts;
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader && length >= 7)
            facts.size = QSize((b[at + 7] << 8) | b[at + 8], (b[at + 5] << 8) | b[at + 6]);
        if (marker == 0xC4)
            huffman = true;
        if (marker == 0xDA) {
            facts.whole = huffman && !facts.size.isEmpty();
            return facts;
        }
        at += 2 + length;
    }
    return facts;
}

QByteArray RemotePictureEncoder::jpeg(const RemotePicture& picture)
{
    if (picture.cameraJpeg) {
        const JpegFacts facts = inspectJpeg(*picture.cameraJpeg);
        if (facts.whole && qint64(facts.size.width()) * facts.size.height() <= kPassedPixels)
            return *picture.cameraJpeg;
    }
    if (picture.frame) {
        const QSize size = fitted(QSize(picture.frame->width, picture.frame->height));
        QImage image(size, QImage::Format_RGB32);
        if (!size.isEmpty() && !image.isNull() &&
            scaleToRgb32(m_scaler, picture.frame.get(), size.width(), size.height(), image.bits(),
                         int(image.bytesPerLine())))
            return encode(image);
    }
    if (!picture.image.isNull()) {
        const QSize size = fitted(picture.image.size());
        return encode(
            size == picture.image.size()
                ? picture.image
                : picture.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return {};
}

QByteArray RemotePictureEncoder::encode(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kQuality);
    if (!writer.write(image))
        return {};
    ++m_encoded;
    return buffer.data();
}

} // namespace orvalo
