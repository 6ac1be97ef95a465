// Scaling decoded pictures into packed rows: only the picture's own bytes
// reach the caller's buffer, whatever the width, and the colours come out
// right both top-down and bottom-up.
#include "media/pictureconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace orvalo {
namespace {

constexpr std::uint8_t kGuard = 0xAB;
constexpr int kGuardBytes = 64;

// A picture of that size and format with its own buffers; null when none.
AvFramePtr newPicture(int width, int height, AVPixelFormat format)
{
    AvFramePtr frame = makeFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    return frame;
}

// A solid red picture in `format` (BT.601 limited range: Y 81, U 90, V 240).
AvFramePtr solidRed(int width, int height, AVPixelFormat format)
{
    AvFramePtr frame = newPicture(width, height, format);
    if (!frame)
        return {};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const int chromaHeight = -((-height) >> d->log2_chroma_h);
    const int planeHeights[3] = {height, chromaHeight, chromaHeight};
    const std::uint8_t values[3] = {81, 90, 240};
    for (int p = 0; p < 3; ++p)
        std::fill_n(frame->data[p], std::size_t(frame->linesize[p]) * planeHeights[p], values[p]);
    return frame;
}

struct Target {
    AVPixelFormat format;
    int bytesPerPixel;
    const char* name;
};

struct Case {
    int width;
    int height;
    AVPixelFormat source;
    Target target;
    bool bottomUp;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " " << av_get_pix_fmt_name(c.source) << " to "
        << c.target.name << (c.bottomUp ? " bottom-up" : "");
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
           av_get_pix_fmt_name(c.source) + "_to_" + c.target.name +
           (c.bottomUp ? "_bottom_up" : "");
}

class ScalePacked : public ::testing::TestWithParam<Case> {};

TEST_P(ScalePacked, WritesOnlyThePictureAndKeepsItsColour)
{
    const Case& c = GetParam();
    const AvFramePtr picture = solidRed(c.width, c.height, c.source);
    ASSERT_TRUE(picture);
    const int rowBytes = c.width * c.target.bytesPerPixel;
    // Rows packed tight, as in a BMP of width multiple of four or a vector
    // of BGR rows: nothing to spare after the last one but the guard.
    std::vector<std::uint8_t> buffer(std::size_t(rowBytes) * c.height + kGuardBytes, kGuard);
    std::uint8_t* start = c.bottomUp ? buffer.data() + std::size_t(c.height - 1) * rowBytes
                                     : buffer.data();
    const int stride = c.bottomUp ? -rowBytes : rowBytes;

    PictureScaler scaler;
    ASSERT_TRUE(scalePacked(scaler, picture.get(), c.width, c.height, c.target.format,
                            SWS_BILINEAR, start, stride));

    for (std::size_t i = std::size_t(rowBytes) * c.height; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kGuard) << "byte " << i - std::size_t(rowBytes) * c.height
                                     << " after the picture was written";
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const std::uint8_t* px = buffer.data() + std::size_t(y) * rowBytes +
                                     std::size_t(x) * c.target.bytesPerPixel;
            // Blue, green, red (then alpha) in memory.
            ASSERT_LE(px[0], 12) << "at " << x << "," << y;
            ASSERT_LE(px[1], 12) << "at " << x << "," << y;
            ASSERT_GE(px[2], 240) << "at " << x << "," << y;
        }
    }
}

const Target kBgr24{AV_PIX_FMT_BGR24, 3, "bgr24"};
const Target kBgra{AV_PIX_FMT_BGRA, 4, "bgra"};

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Widths around the vector code's groups of 4, 8 and 16 pixels.
    for (const int width : {1, 2, 3, 5, 7, 9, 13, 15, 17, 31, 33, 100})
        for (const AVPixelFormat source : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P})
            for (const Target& target : {kBgr24, kBgra})
                all.push_back({width, 3, source, target, false});
    for (const int width : {7, 33})
        for (const Target& target : {kBgr24, kBgra})
            all.push_back({width, 5, AV_PIX_FMT_YUV420P, target, true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Widths, ScalePacked, ::testing::ValuesIn(cases()), caseName);

// Pictures after the first of a kind reuse the scaler made for it: cameras
// send full-range pictures (yuvj...) for hours, and a scaler built again for
// each one cost more than the scaling itself. A change of size or format
// gets a scaler of its own.
class ScalerReuse : public ::testing::TestWithParam<AVPixelFormat> {};

TEST_P(ScalerReuse, KeepsTheScalerWhileThePicturesStayTheSame)
{
    const AvFramePtr picture = solidRed(64, 48, GetParam());
    ASSERT_TRUE(picture);
    std::vector<std::uint8_t> buffer(32 * 4 * 24);
    PictureScaler scaler;
    ASSERT_TRUE(scaleToRgb32(scaler, picture.get(), 32, 24, buffer.data(), 32 * 4));
    ASSERT_TRUE(scaleToRgb32(scaler, picture.get(), 32, 24, buffer.data(), 32 * 4));
    EXPECT_EQ(scaler.context.made(), 1);

    // Another size is another scaler, and the pictures come out right.
    std::vector<std::uint8_t> half(16 * 4 * 12);
    ASSERT_TRUE(scaleToRgb32(scaler, picture.get(), 16, 12, half.data(), 16 * 4));
    EXPECT_EQ(scaler.context.made(), 2);
    const std::uint8_t* pixel = half.data() + (16 * 6 + 8) * 4; // B, G, R, 255
    EXPECT_GT(pixel[2], 200);
    EXPECT_LT(pixel[1], 60);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScalerReuse,
                         ::testing::Values(AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P,
                                           AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P),
                         [](const auto& info) {
                             return std::string(av_get_pix_fmt_name(info.param));
                         });

// A camera's full-range 4:2:0 picture squeezed into the records' video
// range: every sample value at every place in a row (the vector part and
// the tail), rounded to the nearest step, and within one step of what
// swscale made of it before.
AvFramePtr fullRangeRamp(int width, int height, AVPixelFormat format,
                         AVColorRange range = AVCOL_RANGE_JPEG)
{
    AvFramePtr frame = newPicture(width, height, format);
    if (!frame)
        return {};
    frame->color_range = range;
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] = std::uint8_t(x * 7 + y * 13 + p);
    }
    return frame;
}

AvFramePtr limitedPicture(int width, int height)
{
    return newPicture(width, height, AV_PIX_FMT_YUV420P);
}

int expectedSqueeze(int in, bool luma)
{
    const double out = luma ? 16 + in * 219.0 / 255 : 128 + (in - 128) * 224.0 / 255;
    return int(std::floor(out + 0.5));
}

class RangeSqueeze : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RangeSqueeze, EverySampleRoundedToTheVideoRange)
{
    const auto [width, height] = GetParam();
    for (const auto& [format, range] : {std::pair{AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG},
                                        std::pair{AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG}}) {
        const AvFramePtr picture = fullRangeRamp(width, height, format, range);
        const AvFramePtr limited = limitedPicture(width, height);
        ASSERT_TRUE(picture && limited);
        ASSERT_TRUE(squeezeToVideoRange(picture.get(), limited.get()));
        for (int p = 0; p < 3; ++p) {
            const int columns = p == 0 ? width : (width + 1) / 2;
            const int rows = p == 0 ? height : (height + 1) / 2;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    ASSERT_EQ(
                        limited->data[p][y * limited->linesize[p] + x],
                        expectedSqueeze(picture->data[p][y * picture->linesize[p] + x], p == 0))
                        << "plane " << p << " at " << x << "," << y;
        }
    }
}

TEST_P(RangeSqueeze, WithinOneStepOfSwscale)
{
    const auto [width, height] = GetParam();
    const AvFramePtr picture = fullRangeRamp(width, height, AV_PIX_FMT_YUVJ420P);
    const AvFramePtr squeezed = limitedPicture(width, height);
    const AvFramePtr scaled = limitedPicture(width, height);
    ASSERT_TRUE(picture && squeezed && scaled);
    ASSERT_TRUE(squeezeToVideoRange(picture.get(), squeezed.get()));
    CachedSwsContext sws;
    sws.prepare(width, height, AV_PIX_FMT_YUVJ420P, width, height, AV_PIX_FMT_YUV420P, SWS_AREA);
    ASSERT_TRUE(sws);
    sws_scale(sws.get(), picture->data, picture->linesize, 0, height, scaled->data,
              scaled->linesize);
    for (int p = 0; p < 3; ++p) {
        const int columns = p == 0 ? width : (width + 1) / 2;
        const int rows = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                ASSERT_LE(std::abs(squeezed->data[p][y * squeezed->linesize[p] + x] -
                                   scaled->data[p][y * scaled->linesize[p] + x]),
                          1)
                    << "plane " << p << " at " << x << "," << y;
    }
}

// Widths around the 16 samples done at once, odd sizes (chroma rounds up),
// and a camera's.
INSTANTIATE_TEST_SUITE_P(Sizes, RangeSqueeze,
                         ::testing::Values(std::pair{2, 2}, std::pair{15, 3}, std::pair{17, 5},
                                           std::pair{33, 33}, std::pair{640, 480}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST(RangeSqueezeRefuses, PicturesThatDoNotFitTogether)
{
    const AvFramePtr full = fullRangeRamp(32, 16, AV_PIX_FMT_YUVJ420P);
    const AvFramePtr limitedSource = fullRangeRamp(32, 16, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG);
    const AvFramePtr other = fullRangeRamp(32, 16, AV_PIX_FMT_YUVJ422P);
    const AvFramePtr smaller = limitedPicture(30, 16);
    const AvFramePtr target = limitedPicture(32, 16);
    EXPECT_FALSE(squeezeToVideoRange(limitedSource.get(), target.get()));
    EXPECT_FALSE(squeezeToVideoRange(other.get(), target.get()));
    EXPECT_FALSE(squeezeToVideoRange(full.get(), smaller.get()));
    EXPECT_FALSE(squeezeToVideoRange(full.get(), nullptr));
    EXPECT_FALSE(squeezeToVideoRange(nullptr, target.get()));
}

TEST(ScalePackedRefuses, ARowLongerThanTheStrideOrNoPicture)
{
    const AvFramePtr picture = solidRed(8, 2, AV_PIX_FMT_YUV420P);
    std::vector<std::uint8_t> buffer(8 * 3 * 2, kGuard);
    PictureScaler scaler;
    EXPECT_FALSE(scalePacked(scaler, picture.get(), 8, 2, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                             buffer.data(), 8 * 3 - 1));
    EXPECT_FALSE(scalePacked(scaler, nullptr, 8, 2, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                             buffer.data(), 8 * 3));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), kGuard), std::ptrdiff_t(buffer.size()));
}

} // namespace
} // namespace orvalo
