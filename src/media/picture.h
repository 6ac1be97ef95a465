// Pictures in memory: the decoded picture that the image readers produce,
// the rows that the writers and the encoder take, and the small vocabulary
// the readers share. Plain C++ without Qt, so that the readers build alone
// for fuzzing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

// An allocator whose resize() leaves new elements uninitialised, so that a
// reader that writes every pixel does not pay for zeroing them first.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Top-down rows without padding: `channels` bytes per pixel, R G B (A),
// alpha straight (not premultiplied).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 (RGB) or 4 (RGBA)
    PixelBuffer pixels;

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(channels); }
    std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * rowBytes(); }
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * rowBytes(); }
};

// A view of packed 24-bit pixels, 3 bytes each in B G R order (R G B when
// `bgr` is false). `top` points at the top row; `stride` is the distance in
// bytes from one row to the one below it (negative when they are stored
// bottom-up). The pixels belong to a picture or a file that outlives the
// view.
struct PixelRows {
    const std::uint8_t* top = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    bool bgr = true;

    const std::uint8_t* row(int y) const { return top + std::ptrdiff_t(y) * stride; }
};

// An owned top-down BGR24 picture with rows of width * 3 bytes.
struct BgrPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    PixelRows view() const
    {
        return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 3};
    }
};

// The rows of an RGB picture, which must outlive them.
PixelRows rowsOf(const Picture& rgb);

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
    Cancelled,     // the caller called it off (DecodeCancel)
};

// Raised by another thread to call a decoding off: the readers look at it
// inside their loops (per row or block of rows, per pass), so that a large
// picture stops within moments. Null: never called off.
using DecodeCancel = const std::atomic<bool>*;

inline bool decodeCancelled(DecodeCancel cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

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

inline DecodeResult decodeCancelledResult()
{
    return decodeFailure(DecodeStatus::Cancelled, "decoding called off");
}

// Corrupt for a side of 0 or less, TooLarge beyond the bounds.
DecodeResult checkPictureSize(std::int64_t width, std::int64_t height);

// How a new picture's pixels start: black (and transparent), or undefined
// for a reader that writes every byte.
enum class PixelStart { Black, Undefined };

// Sizes the picture after checking the bounds; Corrupt for a side of 0 or
// less, TooLarge beyond the bounds.
DecodeResult allocatePicture(Picture& picture, int width, int height, int channels,
                             PixelStart start = PixelStart::Black);

// An RGBA picture becomes RGB laid over white; an RGB picture is left alone.
void flattenOnWhite(Picture& picture);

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
