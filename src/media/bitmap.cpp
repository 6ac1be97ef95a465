#include "media/bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace orvalo {

namespace {

constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kOs2HeaderSize = 64;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kEmbeddedJpeg = 4,
    kEmbeddedPng = 5,
    kAlphaBitFields = 6,
};

using Colour = std::array<std::uint8_t, 3>; // R G B

// One colour channel of a 16- or 32-bit pixel.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit ChannelMask(std::uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t scale(std::uint32_t pixel) const
    {
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint8_t((v * 255 + max / 2) / max);
    }
};

struct DibHeader {
    std::size_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: top-down
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // R G B A
    bool masksGiven = false;
    std::size_t tableOffset = 0; // palette (after the header and any separate masks)
};

struct DibLayout {
    DibHeader header;
    std::vector<Colour> palette;
    std::size_t pixelOffset = 0;
    int width = 0;
    int height = 0; // rows of the colour bitmap
    bool topDown = false;
    std::uint64_t stride = 0;
};

std::int32_t asSigned(std::uint32_t v)
{
    return std::int32_t(v);
}

DecodeResult readHeader(std::span<const std::uint8_t> bytes, std::size_t at, DibHeader& h)
{
    if (at + 4 > bytes.size())
        return decodeFailure(DecodeStatus::Truncated, "no bitmap header");
    h.size = readLe32(bytes, at);
    if (h.size < kCoreHeaderSize || h.size > 4096)
        return decodeFailure(DecodeStatus::Corrupt, "bad bitmap header size");
    if (at + h.size > bytes.size())
        return decodeFailure(DecodeStatus::Truncated, "bitmap header cut short");
    if (h.size == kCoreHeaderSize) {
        h.width = readLe16(bytes, at + 4);
        h.height = std::int16_t(readLe16(bytes, at + 6));
        h.bitCount = readLe16(bytes, at + 10);
        h.tableOffset = at + h.size;
        return DecodeResult::success();
    }
    if (h.size < 16)
        return decodeFailure(DecodeStatus::Corrupt, "bad bitmap header size");
    h.width = asSigned(readLe32(bytes, at + 4));
    h.height = asSigned(readLe32(bytes, at + 8));
    h.bitCount = readLe16(bytes, at + 14);
    if (h.size >= 20)
        h.compression = readLe32(bytes, at + 16);
    if (h.size >= 36)
        h.coloursUsed = readLe32(bytes, at + 32);
    if (h.size == kOs2HeaderSize && (h.compression == kBitFields || h.compression == kEmbeddedJpeg))
        return decodeFailure(DecodeStatus::Unsupported, "OS/2 Huffman or RLE24 bitmap");
    std::size_t tableOffset = at + h.size;
    const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (fields && h.size >= 52) {
        const int count = h.size >= 56 ? 4 : 3;
        for (int i = 0; i < count; ++i)
            h.masks[std::size_t(i)] = readLe32(bytes, at + 40 + 4 * std::size_t(i));
        h.masksGiven = true;
    } else if (fields && h.size == kBitmapInfoHeaderSize) {
        // The masks follow the short header.
        const int count = h.compression == kAlphaBitFields ? 4 : 3;
        if (tableOffset + 4 * std::size_t(count) > bytes.size())
            return decodeFailure(DecodeStatus::Truncated, "bit fields cut short");
        for (int i = 0; i < count; ++i)
            h.masks[std::size_t(i)] = readLe32(bytes, tableOffset + 4 * std::size_t(i));
        tableOffset += 4 * std::size_t(count);
        h.masksGiven = true;
    }
    h.tableOffset = tableOffset;
    return DecodeResult::success();
}

DecodeResult checkDepth(const DibHeader& h)
{
    switch (h.compression) {
    case kRgb:
        if (h.bitCount == 1 || h.bitCount == 2 || h.bitCount == 4 || h.bitCount == 8 ||
            h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32)
            return DecodeResult::success();
        break;
    case kRle8:
        if (h.bitCount == 8)
            return DecodeResult::success();
        break;
    case kRle4:
        if (h.bitCount == 4)
            return DecodeResult::success();
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (h.bitCount == 16 || h.bitCount == 32)
            return DecodeResult::success();
        break;
    case kEmbeddedJpeg:
    case kEmbeddedPng:
        return decodeFailure(DecodeStatus::Unsupported, "bitmap holding a JPEG or PNG stream");
    default:
        return decodeFailure(DecodeStatus::Unsupported, "unknown bitmap compression");
    }
    return decodeFailure(DecodeStatus::Corrupt, "bit count does not fit the compression");
}

std::size_t paletteEntrySize(const DibHeader& h)
{
    return h.size == kCoreHeaderSize ? 3 : 4;
}

// Entries the header announces: all of the depth's when it says 0.
std::uint32_t paletteEntries(const DibHeader& h)
{
    if (h.bitCount > 8)
        return 0;
    const std::uint32_t full = 1u << h.bitCount;
    return h.coloursUsed == 0 ? full : std::min(h.coloursUsed, full);
}

// The palette, read no further than `limit` (where the pixels begin);
// missing entries are black.
void readPalette(std::span<const std::uint8_t> bytes, const DibHeader& h, std::size_t limit,
                 std::vector<Colour>& palette)
{
    if (h.bitCount > 8)
        return;
    const std::uint32_t full = 1u << h.bitCount;
    const std::uint32_t wanted = paletteEntries(h);
    const std::size_t entry = paletteEntrySize(h);
    limit = std::min(limit, bytes.size());
    const std::size_t room = limit > h.tableOffset ? (limit - h.tableOffset) / entry : 0;
    const std::size_t count = std::min<std::size_t>(wanted, room);
    palette.assign(full, Colour{0, 0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = h.tableOffset + i * entry;
        palette[i] = Colour{bytes[at + 2], bytes[at + 1], bytes[at]};
    }
}

DecodeResult layOut(std::span<const std::uint8_t> bytes, std::size_t headerAt,
                    std::optional<std::size_t> pixelAt, bool icon, DibLayout& layout)
{
    DibHeader& h = layout.header;
    if (DecodeResult r = readHeader(bytes, headerAt, h); !r.ok())
        return r;
    if (DecodeResult r = checkDepth(h); !r.ok())
        return r;
    std::int64_t height = h.height;
    if (icon) {
        if (height <= 0)
            return decodeFailure(DecodeStatus::Corrupt, "icon bitmap without rows");
        height /= 2;
    }
    layout.topDown = height < 0;
    if (layout.topDown && (h.compression == kRle8 || h.compression == kRle4))
        return decodeFailure(DecodeStatus::Corrupt, "top-down run-length bitmap");
    const std::int64_t rows = layout.topDown ? -height : height;
    if (DecodeResult r = checkPictureSize(h.width, rows); !r.ok())
        return r;
    layout.width = int(h.width);
    layout.height = int(rows);
    layout.stride = (std::uint64_t(h.width) * std::uint64_t(h.bitCount) + 31) / 32 * 4;

    const std::size_t paletteEnd = h.tableOffset + paletteEntrySize(h) * paletteEntries(h);
    layout.pixelOffset = pixelAt ? *pixelAt : paletteEnd;
    if (layout.pixelOffset > bytes.size())
        return decodeFailure(DecodeStatus::Truncated, "pixels start past the end");
    readPalette(bytes, h, pixelAt ? *pixelAt : paletteEnd, layout.palette);
    return DecodeResult::success();
}

// Rows of an uncompressed bitmap. `out` has `channels` bytes per pixel.
void decodeRow(const DibLayout& layout, const std::uint8_t* in, std::uint8_t* out, int channels,
               const std::array<ChannelMask, 4>& masks)
{
    const int bits = layout.header.bitCount;
    const int width = layout.width;
    if (bits <= 8) {
        const int perByte = 8 / bits;
        const unsigned valueMask = (1u << bits) - 1;
        for (int x = 0; x < width; ++x, out += channels) {
            const int shift = 8 - bits * (x % perByte + 1);
            const Colour& c = layout.palette[(in[x / perByte] >> shift) & valueMask];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        }
    } else if (bits == 24) {
        for (int x = 0; x < width; ++x, in += 3, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    } else {
        const bool alpha = channels == 4 && masks[3].mask;
        for (int x = 0; x < width; ++x, out += channels) {
            const std::uint32_t v =
                bits == 16 ? std::uint32_t(in[0] | (in[1] << 8))
                           : std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) |
                                 (std::uint32_t(in[2]) << 16) | (std::uint32_t(in[3]) << 24);
            in += bits / 8;
            for (int c = 0; c < 3; ++c)
                out[c] = masks[std::size_t(c)].mask ? masks[std::size_t(c)].scale(v) : 0;
            if (alpha)
                out[3] = masks[3].scale(v);
        }
    }
}

std::array<ChannelMask, 4> channelMasks(const DibHeader& h, bool icon)
{
    if (h.masksGiven)
        return {ChannelMask(h.masks[0]), ChannelMask(h.masks[1]), ChannelMask(h.masks[2]),
                ChannelMask(h.masks[3])};
    if (h.bitCount == 16)
        return {ChannelMask(0x7C00), ChannelMask(0x03E0), ChannelMask(0x001F), ChannelMask(0)};
    // 32 bits: the fourth byte is alpha in icons and unused in files.
    return {ChannelMask(0xFF0000), ChannelMask(0xFF00), ChannelMask(0xFF),
            ChannelMask(icon ? 0xFF000000u : 0)};
}

bool anyVisible(const Picture& picture)
{
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i])
            return true;
    }
    return false;
}

void makeOpaque(Picture& picture)
{
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 255;
}

DecodeResult decodeUncompressed(std::span<const std::uint8_t> bytes, const DibLayout& layout,
                                bool icon, Picture& picture, DecodeCancel cancel)
{
    const std::uint64_t need = layout.stride * std::uint64_t(layout.height);
    if (layout.pixelOffset + need > bytes.size())
        return decodeFailure(DecodeStatus::Truncated, "bitmap pixels cut short");
    const auto masks = channelMasks(layout.header, icon);
    const int channels = icon || masks[3].mask ? 4 : 3;
    // Icons leave alpha to their mask; files write every byte.
    const PixelStart start = icon ? PixelStart::Black : PixelStart::Undefined;
    if (DecodeResult r = allocatePicture(picture, layout.width, layout.height, channels, start);
        !r.ok())
        return r;
    for (int r = 0; r < layout.height; ++r) {
        if (decodeCancelled(cancel))
            return decodeCancelledResult();
        const std::uint8_t* in = bytes.data() + layout.pixelOffset + std::size_t(r) * layout.stride;
        const int y = layout.topDown ? r : layout.height - 1 - r;
        decodeRow(layout, in, picture.row(y), channels, masks);
    }
    // Alpha that is zero everywhere was never meant as alpha.
    if (channels == 4 && !icon && !anyVisible(picture))
        makeOpaque(picture);
    return DecodeResult::success();
}

// Run-length bitmaps, always bottom-up. Pixels a delta skips stay black.
class RleDecoder {
public:
    RleDecoder(std::span<const std::uint8_t> data, const DibLayout& layout, Picture& picture,
               DecodeCancel cancel)
        : m_data(data), m_layout(layout), m_picture(picture), m_cancel(cancel),
          m_four(layout.header.bitCount == 4)
    {}

    DecodeResult run()
    {
        std::size_t at = 0;
        while (m_y < m_layout.height) {
            if (at + 2 > m_data.size())
                return decodeFailure(DecodeStatus::Truncated, "run-length data cut short");
            const unsigned count = m_data[at];
            const unsigned value = m_data[at + 1];
            at += 2;
            if (count > 0 && m_x >= m_layout.width) {
                m_x += count; // past the row's end: nothing to draw
            } else if (count > 0) {
                for (unsigned i = 0; i < count; ++i)
                    put(m_four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            } else if (value == 0) { // end of line
                m_x = 0;
                ++m_y;
                if (decodeCancelled(m_cancel))
                    return decodeCancelledResult();
            } else if (value == 1) { // end of bitmap
                return DecodeResult::success();
            } else if (value == 2) { // delta
                if (at + 2 > m_data.size())
                    return decodeFailure(DecodeStatus::Truncated, "run-length delta cut short");
                m_x += m_data[at];
                m_y += m_data[at + 1];
                at += 2;
            } else if (DecodeResult r = absolute(value, at); !r.ok()) {
                return r;
            }
        }
        return DecodeResult::success();
    }

private:
    DecodeResult absolute(unsigned count, std::size_t& at)
    {
        const std::size_t bytesUsed = m_four ? (count + 1) / 2 : count;
        if (at + bytesUsed > m_data.size())
            return decodeFailure(DecodeStatus::Truncated, "run-length pixels cut short");
        for (unsigned i = 0; i < count; ++i) {
            const std::uint8_t b = m_data[at + (m_four ? i / 2 : i)];
            put(m_four ? (i % 2 ? b & 0x0F : b >> 4) : b);
        }
        at += (bytesUsed + 1) & ~std::size_t(1); // runs are padded to 16 bits
        return DecodeResult::success();
    }

    void put(unsigned index)
    {
        if (m_x < m_layout.width && m_y < m_layout.height) {
            const Colour& c = m_layout.palette[index];
            std::uint8_t* out =
                m_picture.row(int(m_layout.height - 1 - m_y)) + 3 * std::size_t(m_x);
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        }
        ++m_x;
    }

    std::span<const std::uint8_t> m_data;
    const DibLayout& m_layout;
    Picture& m_picture;
    DecodeCancel m_cancel;
    bool m_four;
    std::int64_t m_x = 0; // may run far past the row on hostile data
    std::int64_t m_y = 0; // counted from the bottom row
};

// Icons: the 1-bit mask below the colour bitmap marks transparent pixels.
DecodeResult applyIconMask(std::span<const std::uint8_t> bytes, const DibLayout& layout,
                           Picture& picture)
{
    const bool ownAlpha = layout.header.bitCount == 32 && anyVisible(picture);
    const std::uint64_t maskAt = layout.pixelOffset + layout.stride * std::uint64_t(layout.height);
    const std::uint64_t maskStride = (std::uint64_t(layout.width) + 31) / 32 * 4;
    if (maskAt + maskStride * std::uint64_t(layout.height) > bytes.size()) {
        if (ownAlpha)
            return DecodeResult::success();
        return decodeFailure(DecodeStatus::Truncated, "icon mask cut short");
    }
    if (ownAlpha)
        return DecodeResult::success();
    for (int r = 0; r < layout.height; ++r) {
        const std::uint8_t* mask = bytes.data() + maskAt + std::size_t(r) * maskStride;
        std::uint8_t* out = picture.row(layout.height - 1 - r);
        for (int x = 0; x < layout.width; ++x)
            out[4 * std::size_t(x) + 3] = (mask[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return DecodeResult::success();
}

DecodeResult decodeDib(std::span<const std::uint8_t> bytes, std::size_t headerAt,
                       std::optional<std::size_t> pixelAt, bool icon, Picture& picture,
                       DecodeCancel cancel)
{
    DibLayout layout;
    if (DecodeResult r = layOut(bytes, headerAt, pixelAt, icon, layout); !r.ok())
        return r;
    const std::uint32_t compression = layout.header.compression;
    if (compression == kRle8 || compression == kRle4) {
        if (icon)
            return decodeFailure(DecodeStatus::Unsupported, "run-length icon");
        if (DecodeResult r = allocatePicture(picture, layout.width, layout.height, 3); !r.ok())
            return r;
        return RleDecoder(bytes.subspan(layout.pixelOffset), layout, picture, cancel).run();
    }
    if (DecodeResult r = decodeUncompressed(bytes, layout, icon, picture, cancel); !r.ok())
        return r;
    return icon ? applyIconMask(bytes, layout, picture) : DecodeResult::success();
}

void putLe16(std::uint8_t* out, std::uint16_t v)
{
    out[0] = std::uint8_t(v);
    out[1] = std::uint8_t(v >> 8);
}

void putLe32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(v >> (8 * i));
}

void fillInfoHeader(std::uint8_t* h, int width, int height, int pixelsPerMetre)
{
    putLe32(h, kBitmapInfoHeaderSize);
    putLe32(h + 4, std::uint32_t(width));
    putLe32(h + 8, std::uint32_t(height)); // positive: bottom-up
    putLe16(h + 12, 1);                    // planes
    putLe16(h + 14, 24);                   // bits per pixel
    putLe32(h + 16, kRgb);
    putLe32(h + 20, std::uint32_t(bmpStride(width) * std::size_t(height)));
    putLe32(h + 24, std::uint32_t(pixelsPerMetre));
    putLe32(h + 28, std::uint32_t(pixelsPerMetre));
}

} // namespace

DecodeResult decodeBmp(std::span<const std::uint8_t> bytes, Picture& picture, DecodeCancel cancel)
{
    if (bytes.size() < kBmpFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return decodeFailure(DecodeStatus::UnknownFormat, "not a BMP file");
    const std::uint32_t pixelOffset = readLe32(bytes, 10);
    return decodeDib(bytes, kBmpFileHeaderSize, pixelOffset, false, picture, cancel);
}

DecodeResult decodeIconBitmap(std::span<const std::uint8_t> bytes, Picture& picture,
                              DecodeCancel cancel)
{
    return decodeDib(bytes, 0, std::nullopt, true, picture, cancel);
}

std::optional<PixelRows> viewBmp24(std::span<const std::uint8_t> bytes, Error* error)
{
    auto refuse = [&](const char* text) -> std::optional<PixelRows> {
        setError(error, ErrorCode::InvalidInput, text);
        return std::nullopt;
    };
    if (bytes.size() < kBmpFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse("not a BMP image");
    DibLayout layout;
    const DecodeResult laid = layOut(bytes, kBmpFileHeaderSize, readLe32(bytes, 10), false, layout);
    // A side of 0 or less is Corrupt to the layout, a side beyond the bounds
    // TooLarge: both a size out of range here.
    if (laid.status == DecodeStatus::TooLarge ||
        (laid.status == DecodeStatus::Corrupt && layout.header.bitCount == 24 &&
         layout.header.compression == kRgb))
        return refuse("BMP image size out of range");
    if (!laid.ok() && laid.status != DecodeStatus::Truncated)
        return refuse("not an uncompressed 24-bit BMP image");
    if (layout.header.bitCount != 24 || layout.header.compression != kRgb)
        return refuse("not an uncompressed 24-bit BMP image");
    if (!laid.ok() ||
        layout.pixelOffset + layout.stride * std::uint64_t(layout.height) > bytes.size())
        return refuse("BMP image shorter than its header says");
    const std::uint8_t* first = bytes.data() + layout.pixelOffset;
    const auto stride = std::ptrdiff_t(layout.stride);
    PixelRows rows;
    rows.width = layout.width;
    rows.height = layout.height;
    rows.bgr = true;
    rows.top = layout.topDown ? first : first + stride * (layout.height - 1);
    rows.stride = layout.topDown ? stride : -stride;
    return rows;
}

std::vector<std::uint8_t> bitmapInfoHeader(int width, int height)
{
    std::vector<std::uint8_t> header(kBitmapInfoHeaderSize, 0);
    fillInfoHeader(header.data(), width, height, 0);
    return header;
}

std::vector<std::uint8_t> makeBmp(int width, int height, int pixelsPerMetre)
{
    const std::size_t imageSize = bmpStride(width) * std::size_t(height);
    std::vector<std::uint8_t> out(kBmpHeadersSize + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe32(&out[2], std::uint32_t(out.size()));
    putLe32(&out[10], std::uint32_t(kBmpHeadersSize));
    fillInfoHeader(&out[kBmpFileHeaderSize], width, height, pixelsPerMetre);
    return out;
}

std::vector<std::uint8_t> encodeBmp24(const PixelRows& rows, int pixelsPerMetre)
{
    std::vector<std::uint8_t> out = makeBmp(rows.width, rows.height, pixelsPerMetre);
    const std::size_t stride = bmpStride(rows.width);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* in = rows.row(y);
        std::uint8_t* row =
            out.data() + kBmpHeadersSize + std::size_t(rows.height - 1 - y) * stride;
        if (rows.bgr) {
            std::copy_n(in, std::size_t(rows.width) * 3, row);
            continue;
        }
        for (int x = 0; x < rows.width; ++x, in += 3, row += 3) {
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
        }
    }
    return out;
}

} // namespace orvalo
