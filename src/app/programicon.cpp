#include "app/programicon.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>

#include <vector>

namespace orvalo {

namespace {

const char kIconPath[] = ":/icons/orvalo.ico";

} // namespace

QIcon programIcon()
{
    QFile file(QString::fromLatin1(kIconPath));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The ICO layout: a 6-byte header (0, 1, the number of pictures), then
    // 16 bytes per picture with its byte count at 8 and its offset at 12.
    if (bytes.size() < 6 || qFromLittleEndian<quint16>(bytes.constData() + 2) != 1)
        return QIcon(QString::fromLatin1(kIconPath));
    const int count = qFromLittleEndian<quint16>(bytes.constData() + 4);
    if (bytes.size() < 6 + 16 * count)
        return QIcon(QString::fromLatin1(kIconPath));

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "ico");
    reader.setAutoDetectImageFormat(false); // the ICO plugin alone, as for the PNG below
    struct Picture {
        QImage image;
        int depth = 0;
    };
    std::vector<Picture> pictures; // one per size, in the file's order
    for (int i = 0; i < count; ++i) {
        const char* entry = bytes.constData() + 6 + 16 * i;
        const qsizetype size = qFromLittleEndian<quint32>(entry + 8);
        const qsizetype offset = qFromLittleEndian<quint32>(entry + 12);
        Picture picture;
        if (offset >= 0 && size > 0 && offset + size <= bytes.size() &&
            bytes.mid(offset, 8).startsWith("\x89PNG")) {
            // Named, and without automatic detection: PNG is built into
            // Qt, and for a format no plugin names Qt would otherwise still
            // ask every plugin whether it reads it.
            QBuffer png;
            png.setData(bytes.mid(offset, size));
            png.open(QIODevice::ReadOnly);
            QImageReader pngReader(&png, "png");
            pngReader.setAutoDetectImageFormat(false);
            picture.image = pngReader.read();
            picture.depth = 32;
        } else if (reader.jumpToImage(i)) {
            picture.image = reader.read();
            // The reader notes the depth the picture had in the file.
            bool ok = false;
            picture.depth = picture.image.text(QStringLiteral("_q_icoOrigDepth")).toInt(&ok);
            if (!ok)
                picture.depth = 32;
        }
        if (picture.image.isNull())
            continue;
        auto same = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& p) {
            return p.image.size() == picture.image.size();
        });
        if (same == pictures.end())
            pictures.push_back(picture);
        else if (picture.depth > same->depth)
            *same = picture;
    }
    QIcon icon;
    for (const Picture& picture : pictures)
        icon.addPixmap(QPixmap::fromImage(picture.image));
    return icon.isNull() ? QIcon(QString::fromLatin1(kIconPath)) : icon;
}

} // namespace orvalo
