// Pictures for the converter tests: a colourful pattern, and writers of the
// file variants the readers must take (BMP in every depth and compression,
// GIF, ICO), written here byte by byte so that each variant is exactly what
// the test says it is.
#pragma once

#include "media/picture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

namespace orvalo::test {

using Bytes = std::vector<std::uint8_t>;

inline QByteArray toQByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline Bytes toBytes(const QByteArray& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Smooth gradients with a few hard edges: every channel takes many values.
inline QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(width - 1, 1);
            const int g = (y * 255) / std::max(height - 1, 1);
            const int b = ((x / 8 + y / 8) % 2) ? 200 : (x * y) % 256;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return image;
}

// A palette of `count` distinct colours.
inline std::vector<QRgb> testPalette(int count)
{
    std::vector<QRgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(qRgb((i * 97) % 256, (i * 53 + 40) % 256, (i * 29 + 200) % 256));
    return palette;
}

// Palette indices of a width x height picture, row by row.
inline std::vector<std::uint8_t> testIndices(int width, int height, int count)
{
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            indices.push_back(std::uint8_t((x * 3 + y * 5 + x * y) % count));
    }
    return indices;
}

inline QImage paletteImage(int width, int height, const std::vector<QRgb>& palette,
                           const std::vector<std::uint8_t>& indices)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, palette[indices[std::size_t(y * width + x)]]);
    }
    return image;
}

// ------------------------------------------------------------------- BMP

struct BmpVariant {
    const char* name;
    int bits;
    int compression; // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    bool topDown;
    int headerSize; // 12, 40 or 124
    bool alpha;     // 32 bits: bit fields with an alpha mask
};

void putLe16(Bytes& out, std::uint16_t v);
void putLe32(Bytes& out, std::uint32_t v);

// The header-less bitmap (info header, palette, pixels) of `image` in the
// given variant; palette variants take their indices from `indices`.
Bytes dibBytes(const QImage& image, const BmpVariant& variant, const std::vector<QRgb>& palette,
               const std::vector<std::uint8_t>& indices, int heightFactor = 1);

// A whole .bmp file.
Bytes bmpFile(const QImage& image, const BmpVariant& variant, const std::vector<QRgb>& palette,
              const std::vector<std::uint8_t>& indices);

// ------------------------------------------------------------------- GIF

struct GifFrame {
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = -1;
    bool localTable = false;
};

// A GIF whose LZW stream holds literal codes only (with clear codes in
// time), which every decoder must read.
Bytes gifFile(const GifFrame& frame, const std::vector<QRgb>& palette,
              const std::vector<std::uint8_t>& indices);

// ------------------------------------------------------------------- ICO

struct IconImage {
    int width;
    int height;
    int bits;
    Bytes data; // PNG bytes or a header-less bitmap with its mask
};

Bytes icoFile(const std::vector<IconImage>& images);

// The icon bitmap of a 32-bit ARGB image: colours with alpha, then the mask.
Bytes iconBitmap32(const QImage& argb);

// A 4-bit icon bitmap: palette indices, then a mask that hides the pixels
// where `hidden` holds.
Bytes iconBitmap4(int width, int height, const std::vector<QRgb>& palette,
                  const std::vector<std::uint8_t>& indices, const std::vector<bool>& hidden);

// ------------------------------------------------------------------- checks

// The picture as a QImage (RGB888 or RGBA8888) for comparisons.
QImage toImage(const Picture& picture);

// Largest channel difference between two images of the same size, alpha
// included where both have it; -1 when the sizes differ.
int maxDifference(const QImage& a, const QImage& b);

// Mean absolute difference of the colour channels (same sizes).
double meanDifference(const QImage& a, const QImage& b);

// ------------------------------------------------------------------- JPEG

// Tables of a JPEG file's header, read back with libjpeg.
struct JpegTables {
    int components = 0;
    int colourSpace = 0;                                  // libjpeg's J_COLOR_SPACE
    std::vector<std::vector<std::uint16_t>> quantisation; // natural order
    std::vector<std::vector<std::uint8_t>> huffmanBits;   // DC 0, AC 0
};

JpegTables readJpegTables(const QByteArray& file);

// What libjpeg itself sets for a quality, with its standard Huffman tables.
JpegTables libjpegDefaults(int quality);

} // namespace orvalo::test
