// The decoded picture that the image readers produce and the writers take,
// and the small vocabulary the readers share. Plain C++ without Qt, so that
// the readers build alone for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

// Top-down rows without padding: `channels` bytes per pixel, R G B (A),
// alpha straight (not premultiplied).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels;

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(channels); }
    std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * rowBytes(); }
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * rowBytes(); }
};

// Bounds on what a reader accepts, so that a small hostile file cannot make
// it allocate without limit: 32768 pixels a side and 64 megapixels in all
// (a little over 190 MB as RGB).
inline constexpr int kMaxPictureSide = 32768;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 26;

enum class DecodeStatus {
    Ok,
    UnknownFormat, // not a picture of a format we read
    Corrupt,       // the format's rules are broken
    Truncated,     // the data ends before the picture does
    Unsupported,   // a valid variant of the format that we do not read
    TooLarge,      // beyond kMaxPictureSide / kMaxPicturePixels
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ok;
    std::string detail; // for logs and tests; users get a text chosen by status

    bool ok() const { return status == DecodeStatus::Ok; }
    static DecodeResult success() { return {}; }
};

inline DecodeResult decodeFailure(DecodeStatus status, std::string detail)
{
    return {status, std::move(detail)};
}

// Corrupt for a side of 0 or less, TooLarge beyond the bounds.
DecodeResult checkPictureSize(std::int64_t width, std::int64_t height);

// Sizes the picture after checking the bounds; Corrupt for a side of 0 or
// less, TooLarge beyond the bounds. The pixels start black (and transparent).
DecodeResult allocatePicture(Picture& picture, int width, int height, int channels);

// An RGBA picture becomes RGB laid over white; an RGB picture is left alone.
void flattenOnWhite(Picture& picture);

// `picture` itself when it is RGB, else its flattened copy in `scratch`.
const Picture& rgbView(const Picture& picture, Picture& scratch);

// Little-endian reads within `bytes`; the caller has checked the range.
inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) |
           (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
}

} // namespace orvalo
