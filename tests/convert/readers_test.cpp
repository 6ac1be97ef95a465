// The converter's picture readers on files of every variant they must take,
// on files cut short or damaged, and against Qt's own readers.
#include "convert/imagedecoder.h"
#include "testimages.h"

#include <QBuffer>
#include <QImageWriter>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace orvalo;
using namespace orvalo::test;

namespace {

constexpr int kWidth = 37; // odd: row padding and half-filled bytes
constexpr int kHeight = 23;

DecodeResult decode(const Bytes& bytes, Picture& picture)
{
    return decodePicture(std::span(bytes.data(), bytes.size()), picture);
}

QImage decodedImage(const Bytes& bytes)
{
    Picture picture;
    const DecodeResult result = decode(bytes, picture);
    EXPECT_TRUE(result.ok()) << result.detail;
    return result.ok() ? toImage(picture) : QImage();
}

Bytes encodedWithQt(const QImage& image, const char* format, int quality = -1,
                    bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return toBytes(bytes);
}

// ------------------------------------------------------------------ BMP

struct BmpCase {
    BmpVariant variant;
    int paletteSize; // 0 for direct colour
};

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

// What a 5- or 6-bit channel of a 16-bit pixel means at full scale.
int fullScale(int value, int bits)
{
    return int(std::lround(value * 255.0 / ((1 << bits) - 1)));
}

QImage expectedSixteenBit(const QImage& source, bool r565)
{
    QImage expected(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            expected.setPixel(x, y,
                              qRgb(fullScale(qRed(p) >> 3, 5),
                                   fullScale(qGreen(p) >> (r565 ? 2 : 3), r565 ? 6 : 5),
                                   fullScale(qBlue(p) >> 3, 5)));
        }
    }
    return expected;
}

TEST_P(BmpVariants, DecodeToTheirPixels)
{
    const BmpCase& c = GetParam();
    const BmpVariant& v = c.variant;
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> indices;
    QImage source;
    if (c.paletteSize) {
        palette = testPalette(c.paletteSize);
        indices = testIndices(kWidth, kHeight, c.paletteSize);
        source = paletteImage(kWidth, kHeight, palette, indices);
    } else {
        source = patternImage(kWidth, kHeight);
        if (v.alpha) { // alpha that varies across the picture
            source = source.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    source.setPixel(x, y,
                                    (source.pixel(x, y) & 0xFFFFFF) | (uint((x * 7) % 256) << 24));
        }
    }
    const QImage decoded = decodedImage(bmpFile(source, v, palette, indices));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.hasAlphaChannel(), v.alpha);
    const QImage expected = v.bits == 16 ? expectedSixteenBit(source, v.compression == 3) : source;
    if (v.alpha) { // straight alpha: compare the stored values, not premultiplied ones
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(decoded.pixel(x, y), source.pixel(x, y)) << x << "," << y;
    } else {
        EXPECT_EQ(maxDifference(decoded, expected), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllDepths, BmpVariants,
    ::testing::Values(BmpCase{{"bits1", 1, 0, false, 40, false}, 2},
                      BmpCase{{"bits2", 2, 0, false, 40, false}, 4},
                      BmpCase{{"bits4", 4, 0, false, 40, false}, 16},
                      BmpCase{{"bits4ShortPalette", 4, 0, false, 40, false}, 10},
                      BmpCase{{"bits8", 8, 0, false, 40, false}, 256},
                      BmpCase{{"bits8TopDown", 8, 0, true, 40, false}, 200},
                      BmpCase{{"bits8Os2", 8, 0, false, 12, false}, 256},
                      BmpCase{{"rle8", 8, 1, false, 40, false}, 256},
                      BmpCase{{"rle4", 4, 2, false, 40, false}, 16},
                      BmpCase{{"bits16", 16, 0, false, 40, false}, 0},
                      BmpCase{{"bits16Fields565", 16, 3, false, 40, false}, 0},
                      BmpCase{{"bits24", 24, 0, false, 40, false}, 0},
                      BmpCase{{"bits24TopDown", 24, 0, true, 40, false}, 0},
                      BmpCase{{"bits24Os2", 24, 0, false, 12, false}, 0},
                      BmpCase{{"bits32", 32, 0, false, 40, false}, 0},
                      BmpCase{{"bits32TopDown", 32, 0, true, 124, false}, 0},
                      BmpCase{{"bits32FieldsAlpha", 32, 3, false, 124, true}, 0}),
    [](const auto& info) { return std::string(info.param.variant.name); });

// ------------------------------------------------------------------ GIF

struct GifCase {
    const char* name;
    GifFrame frame;
};

class GifVariants : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifVariants, DecodeOntoTheirScreen)
{
    const GifFrame& f = GetParam().frame;
    const auto palette = testPalette(16);
    const auto indices = testIndices(f.width, f.height, 16);
    const QImage decoded = decodedImage(gifFile(f, palette, indices));
    ASSERT_EQ(decoded.size(), QSize(f.screenWidth, f.screenHeight));
    for (int y = 0; y < f.screenHeight; ++y) {
        for (int x = 0; x < f.screenWidth; ++x) {
            const int fx = x - f.left;
            const int fy = y - f.top;
            const bool inside = fx >= 0 && fy >= 0 && fx < f.width && fy < f.height;
            const int index = inside ? indices[std::size_t(fy * f.width + fx)] : -1;
            const QRgb got = decoded.pixel(x, y);
            if (!inside || index == f.transparent) {
                ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
            } else {
                ASSERT_EQ(got, palette[std::size_t(index)] | 0xFF000000) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GifVariants,
    ::testing::Values(
        GifCase{"plain", {kWidth, kHeight, 0, 0, kWidth, kHeight, false, -1, false}},
        GifCase{"interlaced", {kWidth, kHeight, 0, 0, kWidth, kHeight, true, -1, false}},
        GifCase{"transparent", {kWidth, kHeight, 0, 0, kWidth, kHeight, false, 3, false}},
        GifCase{"localTable", {kWidth, kHeight, 0, 0, kWidth, kHeight, false, -1, true}},
        GifCase{"smallFrame", {kWidth, kHeight, 5, 4, 20, 11, true, -1, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifReader, AgreesWithQt)
{
    const GifFrame f{kWidth, kHeight, 0, 0, kWidth, kHeight, true, -1, false};
    const Bytes file = gifFile(f, testPalette(16), testIndices(kWidth, kHeight, 16));
    const QImage qt = QImage::fromData(toQByteArray(file), "GIF");
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(maxDifference(decodedImage(file), qt), 0);
}

// ------------------------------------------------------------------ ICO

QImage argbPattern(int size)
{
    QImage image = patternImage(size, size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(
                x, y, (image.pixel(x, y) & 0xFFFFFF) | (x < size / 2 ? 0xFF000000 : 0x80000000));
    return image;
}

TEST(IconReader, TakesTheLargestImageInAnyStorage)
{
    const auto palette = testPalette(16);
    const auto indices = testIndices(16, 16, 16);
    std::vector<bool> hidden(16 * 16);
    for (std::size_t i = 0; i < hidden.size(); ++i)
        hidden[i] = i % 3 == 0;
    const IconImage small{16, 16, 4, iconBitmap4(16, 16, palette, indices, hidden)};
    const QImage argb32 = argbPattern(32);
    const IconImage mid{32, 32, 32, iconBitmap32(argb32)};
    const QImage argb48 = argbPattern(48);
    const IconImage png{48, 48, 32, encodedWithQt(argb48, "PNG")};

    // The mask hides pixels of the 4-bit image.
    QImage decoded = decodedImage(icoFile({small}));
    ASSERT_EQ(decoded.size(), QSize(16, 16));
    for (int i = 0; i < 256; ++i) {
        const QRgb got = decoded.pixel(i % 16, i / 16);
        if (hidden[std::size_t(i)])
            ASSERT_EQ(qAlpha(got), 0) << i;
        else
            ASSERT_EQ(got, palette[indices[std::size_t(i)]] | 0xFF000000) << i;
    }
    // 32-bit images carry their own alpha; the largest image wins.
    decoded = decodedImage(icoFile({small, mid}));
    ASSERT_EQ(decoded.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(decoded.pixel(x, y), argb32.pixel(x, y));
    decoded = decodedImage(icoFile({small, png, mid}));
    ASSERT_EQ(decoded.size(), QSize(48, 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(decoded.pixel(x, y), argb48.pixel(x, y));
}

TEST(IconReader, AgreesWithQtOnItsIcons)
{
    const Bytes file = encodedWithQt(argbPattern(32), "ICO");
    const QImage qt = QImage::fromData(toQByteArray(file), "ICO");
    ASSERT_FALSE(qt.isNull());
    // Qt keeps the half-transparent pixels premultiplied, one step off.
    EXPECT_LE(maxDifference(decodedImage(file), qt), 1);
}

// ------------------------------------------------------------- PNG, JPEG

struct QtFileCase {
    const char* name;
    const char* format;
    QImage::Format pixels;
    int tolerance;
    bool progressive = false;
};

class QtWrittenFiles : public ::testing::TestWithParam<QtFileCase> {};

TEST_P(QtWrittenFiles, DecodeAsQtDoes)
{
    const QtFileCase& c = GetParam();
    QImage source = patternImage(kWidth, kHeight).convertToFormat(c.pixels);
    if (source.hasAlphaChannel())
        source = argbPattern(kWidth).convertToFormat(c.pixels);
    const Bytes file = encodedWithQt(source, c.format, 90, c.progressive);
    const QImage qt = QImage::fromData(toQByteArray(file));
    ASSERT_FALSE(qt.isNull());
    EXPECT_LE(maxDifference(decodedImage(file), qt), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, QtWrittenFiles,
    ::testing::Values(QtFileCase{"pngRgb", "PNG", QImage::Format_RGB32, 0},
                      QtFileCase{"pngAlpha", "PNG", QImage::Format_ARGB32, 0},
                      QtFileCase{"pngGrey", "PNG", QImage::Format_Grayscale8, 0},
                      QtFileCase{"pngPalette", "PNG", QImage::Format_Indexed8, 0},
                      QtFileCase{"pngSixteenBit", "PNG", QImage::Format_RGBX64, 0},
                      QtFileCase{"jpegColour", "JPEG", QImage::Format_RGB32, 1},
                      QtFileCase{"jpegProgressive", "JPEG", QImage::Format_RGB32, 1, true},
                      QtFileCase{"jpegGrey", "JPEG", QImage::Format_Grayscale8, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- broken and odd files

// A sample of every format, for the damage table.
Bytes sampleFile(const std::string& kind)
{
    const QImage image = patternImage(kWidth, kHeight);
    if (kind == "bmp")
        return bmpFile(image, {"", 24, 0, false, 40, false}, {}, {});
    if (kind == "rle8")
        return bmpFile(
            paletteImage(kWidth, kHeight, testPalette(256), testIndices(kWidth, kHeight, 256)),
            {"", 8, 1, false, 40, false}, testPalette(256), testIndices(kWidth, kHeight, 256));
    if (kind == "gif")
        return gifFile({kWidth, kHeight, 0, 0, kWidth, kHeight, false, -1, false}, testPalette(16),
                       testIndices(kWidth, kHeight, 16));
    if (kind == "ico")
        return icoFile({{32, 32, 32, iconBitmap32(argbPattern(32))}});
    if (kind == "png")
        return encodedWithQt(image, "PNG");
    return encodedWithQt(image, "JPEG", 80, kind == "progressive");
}

struct CutCase {
    const char* kind;
    int keepPercent; // 100: all but the last byte
};

class CutShortFiles : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutShortFiles, AreRefused)
{
    Bytes file = sampleFile(GetParam().kind);
    Picture whole;
    ASSERT_TRUE(decode(file, whole).ok());
    const int keep = GetParam().keepPercent;
    file.resize(keep >= 100 ? file.size() - 1 : file.size() * std::size_t(keep) / 100);
    Picture picture;
    const DecodeResult result = decode(file, picture);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.status == DecodeStatus::Truncated || result.status == DecodeStatus::Corrupt)
        << int(result.status) << " " << result.detail;
}

INSTANTIATE_TEST_SUITE_P(Formats, CutShortFiles,
                         ::testing::Values(CutCase{"bmp", 60}, CutCase{"bmp", 100},
                                           CutCase{"rle8", 50}, CutCase{"gif", 50},
                                           CutCase{"ico", 50}, CutCase{"png", 50},
                                           CutCase{"png", 100}, CutCase{"jpeg", 50},
                                           CutCase{"jpeg", 100}, CutCase{"progressive", 70}),
                         [](const auto& info) {
                             return std::string(info.param.kind) + "_" +
                                    std::to_string(info.param.keepPercent);
                         });

TEST(PictureReaders, RefuseWhatIsNoPicture)
{
    const struct {
        const char* name;
        Bytes bytes;
        DecodeStatus status;
    } table[] = {
        {"empty", {}, DecodeStatus::UnknownFormat},
        {"text",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
         DecodeStatus::UnknownFormat},
        {"bmp magic only", {'B', 'M'}, DecodeStatus::UnknownFormat},
        {"gif header only", {'G', 'I', 'F', '8', '9', 'a'}, DecodeStatus::Truncated},
        {"icon without images", {0, 0, 1, 0, 0, 0}, DecodeStatus::Corrupt},
    };
    for (const auto& row : table) {
        Picture picture;
        EXPECT_EQ(decode(row.bytes, picture).status, row.status) << row.name;
    }
}

TEST(PictureReaders, RefuseSizesBeyondTheBounds)
{
    // Headers that promise more pixels than any picture we take.
    Bytes bmp = sampleFile("bmp");
    bmp[18] = 0x40; // width 40000 (0x9C40)
    bmp[19] = 0x9C;
    Picture picture;
    EXPECT_EQ(decode(bmp, picture).status, DecodeStatus::TooLarge);

    Bytes gif = sampleFile("gif");
    const std::size_t descriptor =
        std::size_t(std::find(gif.begin() + 13 + 48, gif.end(), 0x2C) - gif.begin());
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;         // screen 65535 x 65535
    gif[descriptor + 5] = gif[descriptor + 6] = 0xFF; // image width 65535
    gif[descriptor + 7] = gif[descriptor + 8] = 0xFF; // image height 65535
    EXPECT_EQ(decode(gif, picture).status, DecodeStatus::TooLarge);
}

// ------------------------------------------------------- calling a decoding off

// A large sample of a format, for the call-off table.
Bytes largeFile(const std::string& kind)
{
    constexpr int side = 3000;
    if (kind == "rle8" || kind == "gif") {
        const std::vector<QRgb> palette = testPalette(kind == "gif" ? 16 : 256);
        const std::vector<std::uint8_t> indices = testIndices(side, side, int(palette.size()));
        if (kind == "gif")
            return gifFile({side, side, 0, 0, side, side, false, -1, false}, palette, indices);
        return bmpFile(paletteImage(side, side, palette, indices), {"", 8, 1, false, 40, false},
                       palette, indices);
    }
    const QImage image = patternImage(side, side);
    if (kind == "bmp")
        return bmpFile(image, {"", 32, 0, false, 40, false}, {}, {});
    if (kind == "ico")
        return icoFile({{256, 256, 32, encodedWithQt(image, "PNG")}});
    if (kind == "png")
        return encodedWithQt(image, "PNG");
    return encodedWithQt(image, "JPEG", 90, kind == "progressive");
}

class CalledOffDecoding : public ::testing::TestWithParam<const char*> {};

// A flag raised while a large picture decodes on another thread ends the
// decoding there: the reader looks at it inside its loops, not only before
// it starts, and answers Cancelled without a picture.
TEST_P(CalledOffDecoding, EndsWithCancelled)
{
    const Bytes file = largeFile(GetParam());
    {
        Picture whole; // the sample itself decodes
        ASSERT_TRUE(decode(file, whole).ok());
    }
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    Picture picture;
    std::future<DecodeResult> job = std::async(std::launch::async, [&] {
        started = true;
        return decodePicture(std::span(file.data(), file.size()), picture, &cancel);
    });
    while (!started)
        std::this_thread::yield();
    cancel = true;
    // A bound against a hang only; the job ends long before.
    ASSERT_EQ(job.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const DecodeResult result = job.get();
    EXPECT_EQ(result.status, DecodeStatus::Cancelled) << result.detail;
}

TEST(DecodingCalledOff, BeforeItStartsDecodesNothing)
{
    const std::atomic<bool> cancel{true};
    for (const char* kind : {"bmp", "rle8", "gif", "ico", "png", "jpeg", "progressive"}) {
        const Bytes file = sampleFile(kind);
        Picture picture;
        EXPECT_EQ(decodePicture(std::span(file.data(), file.size()), picture, &cancel).status,
                  DecodeStatus::Cancelled)
            << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CalledOffDecoding,
                         ::testing::Values("bmp", "rle8", "gif", "ico", "png", "jpeg",
                                           "progressive"));

} // namespace
