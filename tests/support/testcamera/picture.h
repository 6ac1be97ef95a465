// The moving test picture and the compressed loops made from it.
//
// The picture is a diagonal luma ramp that slides with the frame number, a
// bright box that crosses the picture, colour bands, and a row of sixteen
// black or white blocks along the bottom that spell the frame number in
// binary, so that every frame of a run differs from the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testcamera {

// Paints frame `n` as packed YUYV (4:2:2) into dst, width * height * 2 bytes.
void paintYuyv(std::uint8_t* dst, int width, int height, std::uint64_t n);

// A short loop of frames compressed with libavcodec (MJPEG or H.264 in
// Annex B form; the first H.264 frame is a key frame carrying SPS and PPS,
// so the loop can restart at any wrap).
class EncodedLoop {
public:
    static constexpr int kLength = 16;

    // The loop for a format and size, made on first use and then shared.
    // Safe to call from any thread; returns nullptr and says why on failure.
    static std::shared_ptr<const EncodedLoop> get(std::uint32_t fourcc, int width, int height,
                                                  int rate, std::string* error);

    const std::vector<std::uint8_t>& frame(std::uint64_t n) const
    {
        return m_frames[std::size_t(n % m_frames.size())];
    }

private:
    std::vector<std::vector<std::uint8_t>> m_frames;
};

// A damaged copy of a JPEG frame: the headers stay, the picture data after
// the start of scan is scrambled and the frame ends early without EOI.
std::vector<std::uint8_t> damagedJpeg(const std::vector<std::uint8_t>& frame);

} // namespace testcamera
