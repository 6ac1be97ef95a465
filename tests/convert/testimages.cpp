#include "testimages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace orvalo::test {

void putLe16(Bytes& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void putLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

namespace {

void putInfoHeader(Bytes& out, const QImage& image, const BmpVariant& v, int heightFactor,
                   int paletteSize)
{
    const int height = image.height() * heightFactor * (v.topDown ? -1 : 1);
    putLe32(out, std::uint32_t(v.headerSize));
    if (v.headerSize == 12) {
        putLe16(out, std::uint16_t(image.width()));
        putLe16(out, std::uint16_t(height));
        putLe16(out, 1);
        putLe16(out, std::uint16_t(v.bits));
        return;
    }
    putLe32(out, std::uint32_t(image.width()));
    putLe32(out, std::uint32_t(height));
    putLe16(out, 1);
    putLe16(out, std::uint16_t(v.bits));
    putLe32(out, std::uint32_t(v.compression));
    putLe32(out, 0); // image size: may be 0 for uncompressed bitmaps
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, std::uint32_t(paletteSize));
    putLe32(out, 0);
    if (v.headerSize >= 52) {
        const bool fields = v.compression == 3;
        const bool b565 = v.bits == 16;
        putLe32(out, fields ? (b565 ? 0xF800 : 0x00FF0000) : 0);
        putLe32(out, fields ? (b565 ? 0x07E0 : 0x0000FF00) : 0);
        putLe32(out, fields ? (b565 ? 0x001F : 0x000000FF) : 0);
        putLe32(out, fields && v.alpha ? 0xFF000000 : 0);
        while (out.size() % 4 == 0 && out.size() < std::size_t(v.headerSize))
            putLe32(out, 0);
    } else if (v.compression == 3) { // masks after a short header
        putLe32(out, v.bits == 16 ? 0xF800 : 0x00FF0000);
        putLe32(out, v.bits == 16 ? 0x07E0 : 0x0000FF00);
        putLe32(out, v.bits == 16 ? 0x001F : 0x000000FF);
    }
}

void putRleRow(Bytes& out, const std::uint8_t* row, int width, bool four, bool absolute)
{
    int x = 0;
    while (x < width) {
        const int left = width - x;
        if (absolute && left >= 3) {
            const int n = std::min(left, 255);
            out.push_back(0);
            out.push_back(std::uint8_t(n));
            const std::size_t start = out.size();
            for (int i = 0; i < n; i += four ? 2 : 1) {
                if (four)
                    out.push_back(
                        std::uint8_t((row[x + i] << 4) | (i + 1 < n ? row[x + i + 1] : 0)));
                else
                    out.push_back(row[x + i]);
            }
            if ((out.size() - start) % 2)
                out.push_back(0);
            x += n;
        } else if (four) {
            const int n = std::min(left, 2);
            out.push_back(std::uint8_t(n));
            out.push_back(std::uint8_t((row[x] << 4) | (n == 2 ? row[x + 1] : 0)));
            x += n;
        } else {
            int n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x])
                ++n;
            out.push_back(std::uint8_t(n));
            out.push_back(row[x]);
            x += n;
        }
    }
    out.push_back(0);
    out.push_back(0); // end of line
}

void putPixels(Bytes& out, const QImage& image, const BmpVariant& v,
               const std::vector<std::uint8_t>& indices)
{
    const int w = image.width();
    const int h = image.height();
    for (int r = 0; r < h; ++r) {
        const int y = v.topDown ? r : h - 1 - r;
        const std::uint8_t* rowIndices = indices.empty() ? nullptr : &indices[std::size_t(y * w)];
        if (v.compression == 1 || v.compression == 2) {
            putRleRow(out, rowIndices, w, v.compression == 2, r % 2 == 1);
            continue;
        }
        const std::size_t start = out.size();
        if (v.bits <= 8) {
            std::uint32_t acc = 0;
            int filled = 0;
            for (int x = 0; x < w; ++x) {
                acc = (acc << v.bits) | rowIndices[x];
                filled += v.bits;
                if (filled == 8) {
                    out.push_back(std::uint8_t(acc));
                    acc = 0;
                    filled = 0;
                }
            }
            if (filled)
                out.push_back(std::uint8_t(acc << (8 - filled)));
        }
        for (int x = 0; x < w && v.bits > 8; ++x) {
            const QRgb p = image.pixel(x, y);
            if (v.bits == 16 && v.compression == 3)
                putLe16(out, std::uint16_t(((qRed(p) >> 3) << 11) | ((qGreen(p) >> 2) << 5) |
                                           (qBlue(p) >> 3)));
            else if (v.bits == 16)
                putLe16(out, std::uint16_t(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) |
                                           (qBlue(p) >> 3)));
            else if (v.bits == 24)
                out.insert(out.end(), {std::uint8_t(qBlue(p)), std::uint8_t(qGreen(p)),
                                       std::uint8_t(qRed(p))});
            else
                putLe32(out, (v.alpha ? std::uint32_t(qAlpha(p)) << 24 : 0) | (p & 0xFFFFFF));
        }
        while ((out.size() - start) % 4)
            out.push_back(0);
    }
    if (v.compression == 1 || v.compression == 2) {
        out.push_back(0);
        out.push_back(1); // end of bitmap
    }
}

} // namespace

Bytes dibBytes(const QImage& image, const BmpVariant& v, const std::vector<QRgb>& palette,
               const std::vector<std::uint8_t>& indices, int heightFactor)
{
    Bytes out;
    const int paletteSize = v.bits <= 8 ? int(palette.size()) : 0;
    // A full palette may leave its count at 0 in the header.
    const bool fullPalette = v.bits <= 8 && paletteSize == (1 << v.bits);
    putInfoHeader(out, image, v, heightFactor, fullPalette ? 0 : paletteSize);
    for (int i = 0; i < paletteSize; ++i) {
        out.insert(out.end(), {std::uint8_t(qBlue(palette[std::size_t(i)])),
                               std::uint8_t(qGreen(palette[std::size_t(i)])),
                               std::uint8_t(qRed(palette[std::size_t(i)]))});
        if (v.headerSize != 12)
            out.push_back(0);
    }
    putPixels(out, image, v, indices);
    return out;
}

Bytes bmpFile(const QImage& image, const BmpVariant& v, const std::vector<QRgb>& palette,
              const std::vector<std::uint8_t>& indices)
{
    const Bytes dib = dibBytes(image, v, palette, indices);
    const std::size_t headerAndTable =
        std::size_t(v.headerSize) + (v.headerSize == 40 && v.compression == 3 ? 12 : 0) +
        (v.bits <= 8 ? palette.size() * (v.headerSize == 12 ? 3 : 4) : 0);
    Bytes out{'B', 'M'};
    putLe32(out, std::uint32_t(14 + dib.size()));
    putLe32(out, 0);
    putLe32(out, std::uint32_t(14 + headerAndTable));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

namespace {

class BitPacker {
public:
    void put(int code, int size)
    {
        m_acc |= std::uint32_t(code) << m_bits;
        m_bits += size;
        while (m_bits >= 8) {
            m_bytes.push_back(std::uint8_t(m_acc));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    Bytes finish()
    {
        if (m_bits)
            m_bytes.push_back(std::uint8_t(m_acc));
        return m_bytes;
    }

private:
    Bytes m_bytes;
    std::uint32_t m_acc = 0;
    int m_bits = 0;
};

Bytes literalLzw(const std::vector<std::uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int size = minCodeSize + 1;
    BitPacker packer;
    int sinceClear = 0;
    packer.put(clear, size);
    for (std::uint8_t p : pixels) {
        if (sinceClear == clear - 2) { // before the decoder's table would widen the codes
            packer.put(clear, size);
            sinceClear = 0;
        }
        packer.put(p, size);
        ++sinceClear;
    }
    packer.put(clear + 1, size);
    return packer.finish();
}

} // namespace

Bytes gifFile(const GifFrame& f, const std::vector<QRgb>& palette,
              const std::vector<std::uint8_t>& indices)
{
    int tableBits = 1;
    while ((1 << tableBits) < int(palette.size()))
        ++tableBits;
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, std::uint16_t(f.screenWidth));
    putLe16(out, std::uint16_t(f.screenHeight));
    const auto putTable = [&] {
        for (int i = 0; i < (1 << tableBits); ++i) {
            const QRgb c = i < int(palette.size()) ? palette[std::size_t(i)] : 0;
            out.insert(out.end(),
                       {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
        }
    };
    out.push_back(std::uint8_t(f.localTable ? 0 : 0x80 | (tableBits - 1)));
    out.push_back(0);
    out.push_back(0);
    if (!f.localTable)
        putTable();
    if (f.transparent >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, std::uint8_t(f.transparent), 0});
    out.push_back(0x21); // a comment to skip
    out.insert(out.end(), {0xFE, 3, 'a', 'b', 'c', 0});
    out.push_back(0x2C);
    putLe16(out, std::uint16_t(f.left));
    putLe16(out, std::uint16_t(f.top));
    putLe16(out, std::uint16_t(f.width));
    putLe16(out, std::uint16_t(f.height));
    out.push_back(
        std::uint8_t((f.localTable ? 0x80 | (tableBits - 1) : 0) | (f.interlaced ? 0x40 : 0)));
    if (f.localTable)
        putTable();
    std::vector<std::uint8_t> stored;
    std::vector<int> rows;
    if (f.interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < f.height; y += step)
                rows.push_back(y);
    } else {
        for (int y = 0; y < f.height; ++y)
            rows.push_back(y);
    }
    for (int y : rows)
        stored.insert(stored.end(), indices.begin() + y * f.width,
                      indices.begin() + (y + 1) * f.width);
    const int minCodeSize = std::max(2, tableBits);
    out.push_back(std::uint8_t(minCodeSize));
    const Bytes data = literalLzw(stored, minCodeSize);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

Bytes icoFile(const std::vector<IconImage>& images)
{
    Bytes out;
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, std::uint16_t(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (const IconImage& image : images) {
        out.push_back(std::uint8_t(image.width >= 256 ? 0 : image.width));
        out.push_back(std::uint8_t(image.height >= 256 ? 0 : image.height));
        out.push_back(0);
        out.push_back(0);
        putLe16(out, 1);
        putLe16(out, std::uint16_t(image.bits));
        putLe32(out, std::uint32_t(image.data.size()));
        putLe32(out, std::uint32_t(offset));
        offset += image.data.size();
    }
    for (const IconImage& image : images)
        out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

namespace {

void putMask(Bytes& out, int width, int height, const std::vector<bool>& hidden)
{
    for (int r = 0; r < height; ++r) {
        const int y = height - 1 - r;
        const std::size_t start = out.size();
        for (int x = 0; x < width; x += 8) {
            std::uint8_t byte = 0;
            for (int b = 0; b < 8 && x + b < width; ++b) {
                if (!hidden.empty() && hidden[std::size_t(y * width + x + b)])
                    byte |= std::uint8_t(0x80 >> b);
            }
            out.push_back(byte);
        }
        while ((out.size() - start) % 4)
            out.push_back(0);
    }
}

} // namespace

Bytes iconBitmap32(const QImage& argb)
{
    const BmpVariant v{"icon32", 32, 0, false, 40, true};
    Bytes out = dibBytes(argb, v, {}, {}, 2);
    putMask(out, argb.width(), argb.height(), {});
    return out;
}

Bytes iconBitmap4(int width, int height, const std::vector<QRgb>& palette,
                  const std::vector<std::uint8_t>& indices, const std::vector<bool>& hidden)
{
    const BmpVariant v{"icon4", 4, 0, false, 40, false};
    Bytes out = dibBytes(paletteImage(width, height, palette, indices), v, palette, indices, 2);
    putMask(out, width, height, hidden);
    return out;
}

QImage toImage(const Picture& picture)
{
    const QImage::Format format =
        picture.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    QImage image(picture.width, picture.height, format);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.row(y), picture.rowBytes(), image.scanLine(y));
    return image;
}

int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const bool alpha = a.hasAlphaChannel() && b.hasAlphaChannel();
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)),
                              alpha ? std::abs(qAlpha(p) - qAlpha(q)) : 0});
        }
    }
    return worst;
}

double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

JpegTables readJpegTables(const QByteArray& file)
{
    JpegTables tables;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        tables.components = info.num_components;
        tables.colourSpace = int(info.jpeg_color_space);
        for (JQUANT_TBL* table : info.quant_tbl_ptrs) {
            if (table)
                tables.quantisation.emplace_back(table->quantval, table->quantval + DCTSIZE2);
        }
        for (JHUFF_TBL* table : {info.dc_huff_tbl_ptrs[0], info.ac_huff_tbl_ptrs[0]}) {
            if (table)
                tables.huffmanBits.emplace_back(table->bits, table->bits + 17);
        }
    }
    jpeg_destroy_decompress(&info);
    return tables;
}

// What libjpeg itself sets for a quality, with its standard Huffman tables.
JpegTables libjpegDefaults(int quality)
{
    JpegTables tables;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    for (JQUANT_TBL* table : info.quant_tbl_ptrs) {
        if (table)
            tables.quantisation.emplace_back(table->quantval, table->quantval + DCTSIZE2);
    }
    for (JHUFF_TBL* table : {info.dc_huff_tbl_ptrs[0], info.ac_huff_tbl_ptrs[0]})
        tables.huffmanBits.emplace_back(table->bits, table->bits + 17);
    jpeg_destroy_compress(&info);
    return tables;
}

} // namespace orvalo::test
