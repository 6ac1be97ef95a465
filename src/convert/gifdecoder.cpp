#include "convert/gifdecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvalo {

namespace {

constexpr int kMaxCodes = 4096; // 12-bit codes
constexpr unsigned kCodesPerCancelLook = 4096;

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool has(std::size_t n) const { return m_bytes.size() - m_at >= n; }
    std::uint8_t u8() { return m_bytes[m_at++]; }
    std::uint16_t le16()
    {
        const std::uint16_t v = readLe16(m_bytes, m_at);
        m_at += 2;
        return v;
    }
    std::span<const std::uint8_t> take(std::size_t n)
    {
        const auto part = m_bytes.subspan(m_at, n);
        m_at += n;
        return part;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// The data sub-blocks up to their terminator, joined. False when the file
// ends first.
bool readSubBlocks(ByteReader& in, std::vector<std::uint8_t>& data)
{
    while (in.has(1)) {
        const std::size_t size = in.u8();
        if (size == 0)
            return true;
        if (!in.has(size))
            return false;
        const auto part = in.take(size);
        data.insert(data.end(), part.begin(), part.end());
    }
    return false;
}

using ColourTable = std::vector<std::array<std::uint8_t, 3>>;

bool readColourTable(ByteReader& in, int sizeBits, ColourTable& table)
{
    const std::size_t count = std::size_t(2) << sizeBits;
    if (!in.has(3 * count))
        return false;
    table.resize(count);
    for (auto& entry : table) {
        entry[0] = in.u8();
        entry[1] = in.u8();
        entry[2] = in.u8();
    }
    return true;
}

// LZW codes packed least significant bit first.
class LzwDecoder {
public:
    LzwDecoder(std::span<const std::uint8_t> data, int minCodeSize, DecodeCancel cancel)
        : m_data(data), m_clear(1 << minCodeSize), m_minCodeSize(minCodeSize), m_cancel(cancel)
    {
        reset();
    }

    // Fills `out` with indices; Truncated when the data ends first.
    DecodeResult run(std::vector<std::uint8_t>& out)
    {
        std::size_t produced = 0;
        int old = -1;
        std::uint8_t first = 0;
        unsigned codes = 0;
        while (produced < out.size()) {
            if (++codes % kCodesPerCancelLook == 0 && decodeCancelled(m_cancel))
                return decodeCancelledResult();
            const int code = nextCode();
            if (code < 0)
                return decodeFailure(DecodeStatus::Truncated, "image data cut short");
            if (code == m_clear) {
                reset();
                old = -1;
                continue;
            }
            if (code == m_clear + 1)
                return decodeFailure(DecodeStatus::Truncated, "image data ends early");
            if (code > m_next || (code == m_next && old < 0))
                return decodeFailure(DecodeStatus::Corrupt, "bad image data code");
            int sp = 0;
            int walk = code;
            if (code == m_next) { // the code being defined: old's string + its first byte
                m_stack[std::size_t(sp++)] = first;
                walk = old;
            }
            while (walk >= m_clear) {
                m_stack[std::size_t(sp++)] = m_suffix[std::size_t(walk)];
                walk = m_prefix[std::size_t(walk)];
            }
            first = std::uint8_t(walk);
            m_stack[std::size_t(sp++)] = first;
            while (sp > 0 && produced < out.size())
                out[produced++] = m_stack[std::size_t(--sp)];
            if (old >= 0 && m_next < kMaxCodes) {
                m_prefix[std::size_t(m_next)] = std::uint16_t(old);
                m_suffix[std::size_t(m_next)] = first;
                ++m_next;
                if (m_next == (1 << m_codeSize) && m_codeSize < 12)
                    ++m_codeSize;
            }
            old = code;
        }
        return DecodeResult::success();
    }

private:
    void reset()
    {
        m_codeSize = m_minCodeSize + 1;
        m_next = m_clear + 2;
    }

    int nextCode()
    {
        while (m_bitCount < m_codeSize) {
            if (m_at >= m_data.size())
                return -1;
            m_bits |= std::uint32_t(m_data[m_at++]) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = int(m_bits & ((1u << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    const int m_clear;
    const int m_minCodeSize;
    DecodeCancel m_cancel;
    int m_codeSize = 0;
    int m_next = 0;
    std::array<std::uint16_t, kMaxCodes> m_prefix{};
    std::array<std::uint8_t, kMaxCodes> m_suffix{};
    std::array<std::uint8_t, kMaxCodes + 1> m_stack{};
};

struct FrameInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = -1; // colour index, -1 for none
};

// The picture row of the n-th row stored in an interlaced image.
std::vector<int> interlacedRows(int height)
{
    std::vector<int> rows;
    rows.reserve(std::size_t(height));
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    }
    return rows;
}

DecodeResult paintFrame(const std::vector<std::uint8_t>& indices, const FrameInfo& frame,
                        const ColourTable& table, Picture& canvas, DecodeCancel cancel)
{
    const std::vector<int> order =
        frame.interlaced ? interlacedRows(frame.height) : std::vector<int>{};
    for (int n = 0; n < frame.height; ++n) {
        if (decodeCancelled(cancel))
            return decodeCancelledResult();
        const int y = frame.top + (frame.interlaced ? order[std::size_t(n)] : n);
        std::uint8_t* out = canvas.row(y) + 4 * std::size_t(frame.left);
        const std::uint8_t* in = indices.data() + std::size_t(n) * std::size_t(frame.width);
        for (int x = 0; x < frame.width; ++x, out += 4) {
            const int index = in[x];
            if (index == frame.transparent)
                continue;
            if (std::size_t(index) < table.size())
                std::memcpy(out, table[std::size_t(index)].data(), 3);
            out[3] = 255; // indices past the table are black
        }
    }
    return DecodeResult::success();
}

DecodeResult decodeImage(ByteReader& in, int screenWidth, int screenHeight,
                         const ColourTable& global, FrameInfo frame, Picture& picture,
                         DecodeCancel cancel)
{
    if (!in.has(9))
        return decodeFailure(DecodeStatus::Truncated, "image descriptor cut short");
    frame.left = in.le16();
    frame.top = in.le16();
    frame.width = in.le16();
    frame.height = in.le16();
    const std::uint8_t flags = in.u8();
    frame.interlaced = flags & 0x40;
    ColourTable local;
    if ((flags & 0x80) && !readColourTable(in, flags & 7, local))
        return decodeFailure(DecodeStatus::Truncated, "colour table cut short");
    const ColourTable& table = (flags & 0x80) ? local : global;
    if (table.empty())
        return decodeFailure(DecodeStatus::Corrupt, "image without colour table");
    if (!in.has(1))
        return decodeFailure(DecodeStatus::Truncated, "image data missing");
    const int minCodeSize = in.u8();
    if (minCodeSize < 1 || minCodeSize > 11)
        return decodeFailure(DecodeStatus::Corrupt, "bad code size");
    if (DecodeResult r = checkPictureSize(frame.width, frame.height); !r.ok())
        return r;
    const int width = std::max(screenWidth, frame.left + frame.width);
    const int height = std::max(screenHeight, frame.top + frame.height);
    if (DecodeResult r = allocatePicture(picture, width, height, 4); !r.ok())
        return r;
    std::vector<std::uint8_t> data;
    readSubBlocks(in, data); // a cut-short stream shows up as missing pixels
    std::vector<std::uint8_t> indices(std::size_t(frame.width) * std::size_t(frame.height));
    if (DecodeResult r = LzwDecoder(data, minCodeSize, cancel).run(indices); !r.ok())
        return r;
    return paintFrame(indices, frame, table, picture, cancel);
}

} // namespace

DecodeResult decodeGif(std::span<const std::uint8_t> bytes, Picture& picture, DecodeCancel cancel)
{
    if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF8", 4) != 0 ||
        (bytes[4] != '7' && bytes[4] != '9') || bytes[5] != 'a')
        return decodeFailure(DecodeStatus::UnknownFormat, "not a GIF file");
    ByteReader in(bytes.subspan(6));
    if (!in.has(7))
        return decodeFailure(DecodeStatus::Truncated, "screen descriptor cut short");
    const int screenWidth = in.le16();
    const int screenHeight = in.le16();
    const std::uint8_t flags = in.u8();
    in.take(2); // background colour and aspect ratio
    ColourTable global;
    if ((flags & 0x80) && !readColourTable(in, flags & 7, global))
        return decodeFailure(DecodeStatus::Truncated, "colour table cut short");
    FrameInfo frame;
    while (in.has(1)) {
        if (decodeCancelled(cancel))
            return decodeCancelledResult();
        const std::uint8_t block = in.u8();
        if (block == 0x2C)
            return decodeImage(in, screenWidth, screenHeight, global, frame, picture, cancel);
        if (block == 0x3B)
            return decodeFailure(DecodeStatus::Corrupt, "no image before the trailer");
        if (block != 0x21)
            return decodeFailure(DecodeStatus::Corrupt, "unknown block");
        if (!in.has(1))
            break;
        const std::uint8_t label = in.u8();
        std::vector<std::uint8_t> data;
        if (!readSubBlocks(in, data))
            break;
        if (label == 0xF9 && data.size() >= 4) // graphic control
            frame.transparent = (data[0] & 1) ? data[3] : -1;
    }
    return decodeFailure(DecodeStatus::Truncated, "file ends before the first image");
}

} // namespace orvalo
