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

QList<QImage> programIconPictures(int largest)
{
    QFile file(QString::fromLatin1(kIconPath));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The ICO layout: a 6-byte header (0, 1, the number of pictures), then
    // 16 bytes per picture with its byte count at 8 and its offset at 12.
    if (bytes.size() < 6 || qFromLittleEndian<quint16>(bytes.constData() + 2) != 1)
        return {};
    const int count = qFromLittleEndian<quint16>(bytes.constData() + 4);
    if (bytes.size() < 6 + 16 * count)
        return {};

    // Per size, the picture of the most bits per pixel (the first of
    // equals), chosen from the directory (width and height at 0 and 1, 0
    // meaning 256; bits per pixel at 6), so that only those are decoded.
    struct Choice {
        int width, height, depth, index;
    };
    std::vector<Choice> chosen; // one per size, in the file's order
    for (int i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const uchar*>(bytes.constData() + 6 + 16 * i);
        const Choice choice{entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256,
                            qFromLittleEndian<quint16>(entry + 6), i};
        if (choice.width > largest || choice.height > largest)
            continue;
        auto same = std::find_if(chosen.begin(), chosen.end(), [&](const Choice& c) {
            return c.width == choice.width && c.height == choice.height;
        });
        if (same == chosen.end())
            chosen.push_back(choice);
        else if (choice.depth > same->depth)
            *same = choice;
    }

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "ico");
    reader.setAutoDetectImageFormat(false); // the ICO plugin alone, as for the PNG below
    QList<QImage> pictures;
    for (const Choice& choice : chosen) {
        const char* entry = bytes.constData() + 6 + 16 * choice.index;
        const qsizetype size = qFromLittleEndian<quint32>(entry + 8);
        const qsizetype offset = qFromLittleEndian<quint32>(entry + 12);
        QImage image;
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
            image = pngReader.read();
        } else if (reader.jumpToImage(choice.index)) {
            image = reader.read();
        }
        if (image.isNull()) // a file this does not understand: Qt's own reading
            return {};
        pictures.append(image);
    }
    return pictures;
}

QIcon programIcon(const QList<QImage>& pictures)
{
    QIcon icon;
    for (const QImage& picture : pictures)
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon.isNull() ? QIcon(QString::fromLatin1(kIconPath)) : icon;
}

} // namespace orvalo
