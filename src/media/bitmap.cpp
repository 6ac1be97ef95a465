#include "media/bitmap.h"

#include <cstring>

namespace orvalo {

namespace {

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}
std::uint32_t get16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}
std::uint32_t get32(const std::uint8_t* p)
{
    return get16(p) | (get16(p + 2) << 16);
}

void fillInfoHeader(std::uint8_t* h, int width, int height)
{
    put32(h, kBitmapInfoHeaderSize);
    put32(h + 4, std::uint32_t(width));
    put32(h + 8, std::uint32_t(height));
    put16(h + 12, 1);  // planes
    put16(h + 14, 24); // bits per pixel
    put32(h + 16, 0);  // BI_RGB
    put32(h + 20, std::uint32_t(bmpStride(width) * std::size_t(height)));
}

} // namespace

std::vector<std::uint8_t> bitmapInfoHeader(int width, int height)
{
    std::vector<std::uint8_t> header(kBitmapInfoHeaderSize, 0);
    fillInfoHeader(header.data(), width, height);
    return header;
}

std::vector<std::uint8_t> makeBmp(int width, int height)
{
    const std::size_t imageSize = bmpStride(width) * std::size_t(height);
    std::vector<std::uint8_t> bmp(kBmpHeadersSize + imageSize, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(&bmp[2], std::uint32_t(bmp.size()));
    put32(&bmp[10], kBmpHeadersSize);
    fillInfoHeader(&bmp[kBmpFileHeaderSize], width, height);
    return bmp;
}

std::vector<std::uint8_t> bmpFromView(const BgrView& picture)
{
    std::vector<std::uint8_t> bmp = makeBmp(picture.width, picture.height);
    const std::size_t stride = bmpStride(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src =
            picture.data + std::ptrdiff_t(picture.height - 1 - y) * picture.stride;
        std::memcpy(&bmp[kBmpHeadersSize + std::size_t(y) * stride], src,
                    std::size_t(picture.width) * 3);
    }
    return bmp;
}

std::optional<BgrView> parseBmp(std::span<const std::uint8_t> bmp, std::string* error)
{
    auto fail = [&](const char* text) -> std::optional<BgrView> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (bmp.size() < kBmpHeadersSize || bmp[0] != 'B' || bmp[1] != 'M')
        return fail("not a BMP image");
    const std::uint8_t* h = bmp.data() + kBmpFileHeaderSize;
    const std::uint32_t offset = get32(bmp.data() + 10);
    const std::int32_t width = std::int32_t(get32(h + 4));
    const std::int32_t height = std::int32_t(get32(h + 8));
    if (get32(h) < kBitmapInfoHeaderSize || get16(h + 14) != 24 || get32(h + 16) != 0)
        return fail("not an uncompressed 24-bit BMP image");
    if (width <= 0 || width > 16384 || height == 0 || height < -16384 || height > 16384)
        return fail("BMP image size out of range");
    const int rows = height < 0 ? -height : height;
    const std::size_t stride = bmpStride(width);
    if (offset < kBmpHeadersSize || offset > bmp.size() ||
        (bmp.size() - offset) / stride < std::size_t(rows))
        return fail("BMP image shorter than its header says");
    BgrView view;
    view.width = width;
    view.height = rows;
    if (height > 0) { // bottom-up: the top row is the last one stored
        view.data = bmp.data() + offset + std::size_t(rows - 1) * stride;
        view.stride = -std::ptrdiff_t(stride);
    } else {
        view.data = bmp.data() + offset;
        view.stride = std::ptrdiff_t(stride);
    }
    return view;
}

} // namespace orvalo
