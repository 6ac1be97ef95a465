#include "skin/skinpicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvalo {

namespace {

// The format named by the picture's first bytes, for the formats the
// skins use. Naming it lets Qt load only that format's plugin instead of
// asking every image plugin installed (a start-up cost of its own).
const char* pictureFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return "PNG";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (bytes.startsWith("BM"))
        return "BMP";
    if (bytes.startsWith("GIF8"))
        return "GIF";
    return nullptr;
}

} // namespace

QImage decodePicture(const QByteArray& bytes)
{
    QImage image;
    if (const char* format = pictureFormat(bytes)) {
        // Without automatic detection: for a format no plugin names (PNG,
        // BMP and GIF are built into Qt), Qt would otherwise still load
        // every plugin to ask whether it reads that format.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
    if (image.isNull())
        image.loadFromData(bytes); // anything else, or a mislabelled file: Qt's own guess
    return image;
}

QImage DecodedPictures::decoded(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // The skin's picture is asked for with the engine's own bytes at every
    // paint: the same data is found without comparing it.
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const auto& kept) {
        return kept.first.constData() == bytes.constData() || kept.first == bytes;
    });
    if (it != m_kept.end()) {
        std::rotate(it, it + 1, m_kept.end());
        return m_kept.back().second;
    }
    QImage picture = decodePicture(bytes);
    keep(bytes, picture);
    return picture;
}

void DecodedPictures::keep(const QByteArray& bytes, const QImage& picture)
{
    std::erase_if(m_kept, [&](const auto& kept) { return kept.first == bytes; });
    if (m_kept.size() == kKept)
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(bytes, picture);
}

std::optional<WinColour> meanPictureColour(const QImage& picture, std::mt19937& random)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::uniform_int_distribution<int> pickX(0, rgb.width() - 1);
    std::uniform_int_distribution<int> pickY(0, rgb.height() - 1);
    std::uint64_t red = 0, green = 0, blue = 0;
    for (int i = 0; i < kMeanColourSamples; ++i) {
        const int x = pickX(random);
        const int y = pickY(random);
        const QRgb px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x];
        red += qRed(px);
        green += qGreen(px);
        blue += qBlue(px);
    }
    auto mean = [](std::uint64_t sum) {
        return WinColour(std::lround(double(sum) / kMeanColourSamples));
    };
    return mean(red) | (mean(green) << 8) | (mean(blue) << 16);
}

QByteArray encodePng(const QImage& picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return {};
    return out;
}

QByteArray edgeFadedPng(const QImage& picture, int mode, WinColour base)
{
    if (picture.isNull() || (mode != TopLeftFaded && mode != TopRightFaded))
        return {};
    QImage canvas = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = canvas.width();
    const int h = canvas.height();
    const int band = edgeFadeBand(w);
    const QColor opaque = toQColor(base, 255);
    const QColor clearBase = toQColor(base, 0);
    const QColor clearWhite(255, 255, 255, 0);
    {
        QPainter painter(&canvas);
        if (mode == TopLeftFaded) {
            QLinearGradient right(QPointF(w - band, 0), QPointF(w, 0));
            right.setColorAt(0, clearWhite);
            right.setColorAt(1, opaque);
            painter.fillRect(QRect(w - band + 1, 0, band, h), right);
        } else {
            QLinearGradient left(QPointF(0, 0), QPointF(band, 0));
            left.setColorAt(0, opaque);
            left.setColorAt(1, clearWhite);
            painter.fillRect(QRect(0, 0, band, h), left);
        }
        QLinearGradient bottom(QPointF(0, h - band), QPointF(0, h));
        bottom.setColorAt(0, clearBase);
        bottom.setColorAt(1, opaque);
        painter.fillRect(QRect(0, h - band + 1, w, band), bottom);
    }
    return encodePng(canvas);
}

} // namespace orvalo
