// The one BMP module: the in-place view of 24-bit files that the camera,
// the frame records and the converter share, and the 24-bit writer with
// either channel order.
#include "media/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvalo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 3 x 2 picture with a distinct value in every byte, top row first, BGR.
BgrPicture sample()
{
    BgrPicture picture{3, 2, {}};
    for (int i = 0; i < 18; ++i)
        picture.pixels.push_back(std::uint8_t(10 + i));
    return picture;
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The same picture stored top-down (negative height).
Bytes topDown(const BgrPicture& picture)
{
    Bytes bmp = encodeBmp24(picture.view());
    put32(bmp, 22, std::uint32_t(-picture.height));
    const std::size_t stride = bmpStride(picture.width);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&bmp[kBmpHeadersSize + std::size_t(y) * stride],
                    picture.pixels.data() + std::size_t(y) * 9, 9);
    return bmp;
}

// The same picture behind a 12-byte OS/2 core header.
Bytes coreHeader(const BgrPicture& picture)
{
    const Bytes full = encodeBmp24(picture.view());
    Bytes bmp(full.begin(), full.begin() + 14);
    const Bytes core = {12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 24, 0};
    bmp.insert(bmp.end(), core.begin(), core.end());
    bmp.insert(bmp.end(), full.begin() + long(kBmpHeadersSize), full.end());
    put32(bmp, 10, 26);
    return bmp;
}

std::vector<std::uint8_t> rowsOfView(const PixelRows& rows)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < rows.height; ++y)
        out.insert(out.end(), rows.row(y), rows.row(y) + rows.width * 3);
    return out;
}

struct ViewCase {
    const char* name;
    Bytes (*make)(const BgrPicture&);
};

class BmpViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(BmpViews, SeeThePixelsTopRowFirst)
{
    const BgrPicture picture = sample();
    const Bytes bmp = GetParam().make(picture);
    Error error;
    const std::optional<PixelRows> view = viewBmp24(bmp, &error);
    ASSERT_TRUE(view) << error.text.toStdString();
    EXPECT_TRUE(view->bgr);
    EXPECT_EQ(view->width, 3);
    EXPECT_EQ(view->height, 2);
    EXPECT_EQ(rowsOfView(*view), picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpViews,
    ::testing::Values(ViewCase{"bottomUp",
                               [](const BgrPicture& p) { return encodeBmp24(p.view()); }},
                      ViewCase{"topDown", topDown}, ViewCase{"os2CoreHeader", coreHeader}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    void (*spoil)(Bytes&);
    const char* text;
};

class RefusedBmps : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBmps, SayWhy)
{
    Bytes bmp = encodeBmp24(sample().view());
    GetParam().spoil(bmp);
    Error error;
    EXPECT_FALSE(viewBmp24(bmp, &error));
    EXPECT_EQ(error.code, ErrorCode::InvalidInput);
    EXPECT_EQ(error.text.toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedBmps,
    ::testing::Values(
        RefusedCase{"notBmp", [](Bytes& b) { b[0] = 'X'; }, "not a BMP image"},
        RefusedCase{"fewBytes", [](Bytes& b) { b.resize(8); }, "not a BMP image"},
        RefusedCase{"eightBits", [](Bytes& b) { b[28] = 8; },
                    "not an uncompressed 24-bit BMP image"},
        RefusedCase{"runLength", [](Bytes& b) { b[30] = 1; },
                    "not an uncompressed 24-bit BMP image"},
        RefusedCase{"noWidth", [](Bytes& b) { put32(b, 18, 0); }, "BMP image size out of range"},
        RefusedCase{"huge", [](Bytes& b) { put32(b, 18, 100000); }, "BMP image size out of range"},
        RefusedCase{"cutShort", [](Bytes& b) { b.resize(b.size() - 1); },
                    "BMP image shorter than its header says"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows in R G B order come out as the same file as their B G R twin; the
// resolution is written where asked for.
TEST(BmpWriter, TakesEitherChannelOrder)
{
    const BgrPicture bgr = sample();
    std::vector<std::uint8_t> rgb = bgr.pixels;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    const PixelRows rgbRows{rgb.data(), 3, 2, 9, false};
    EXPECT_EQ(encodeBmp24(rgbRows), encodeBmp24(bgr.view()));

    const Bytes plain = encodeBmp24(bgr.view());
    const Bytes dpi = encodeBmp24(bgr.view(), kBmp72Dpi);
    EXPECT_EQ(plain[38], 0);
    EXPECT_EQ(dpi[38] | (dpi[39] << 8), kBmp72Dpi);
    EXPECT_EQ(dpi[42] | (dpi[43] << 8), kBmp72Dpi);
    const Bytes header = bitmapInfoHeader(3, 2);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), plain.begin() + kBmpFileHeaderSize));
    EXPECT_EQ(plain.size(), kBmpHeadersSize + 2 * bmpStride(3));
}

// What the writer makes, the full reader reads back to the same pixels.
TEST(BmpWriter, ReadsBackThroughTheDecoder)
{
    const BgrPicture bgr = sample();
    Picture decoded;
    ASSERT_TRUE(decodeBmp(encodeBmp24(bgr.view()), decoded).ok());
    ASSERT_EQ(decoded.width, 3);
    ASSERT_EQ(decoded.height, 2);
    for (std::size_t i = 0; i < bgr.pixels.size(); i += 3) {
        EXPECT_EQ(decoded.pixels[i], bgr.pixels[i + 2]);
        EXPECT_EQ(decoded.pixels[i + 2], bgr.pixels[i]);
    }
}

} // namespace
