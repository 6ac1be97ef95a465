// Compressing real pictures into records and decoding them back.
#include "store/framecodec.h"
#include "testpictures.h"

#include "media/ffmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

namespace orvalo {
namespace {

struct SequenceCase {
    const char* name;
    const char* source; // lavfi source
    int width;
    int height;
    int count;
};

class FrameSequence : public ::testing::TestWithParam<SequenceCase> {};

// Every record decodes in order with PSNR >= 32 dB, key frames fall on every
// 10th record, and each record decodes when decoding starts at the key frame
// before it.
TEST_P(FrameSequence, DecodesFromEveryKeyFrame)
{
    const SequenceCase& c = GetParam();
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures(c.source, c.width, c.height, c.count);
    if (pictures.size() != std::size_t(c.count))
        GTEST_SKIP() << "ffmpeg command line not available";

    FrameCompressor compressor;
    std::vector<std::vector<std::uint8_t>> records;
    for (const BgrPicture& picture : pictures) {
        Error error;
        records.push_back(compressor.compress(encodeBmp24(picture.view()), &error));
        ASSERT_FALSE(records.back().empty()) << error.text.toStdString();
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        const auto record = parseFrameRecord(records[k], nullptr);
        ASSERT_TRUE(record);
        EXPECT_EQ(recordIsKeyFrame(*record), k % 10 == 0) << "record " << k;
        EXPECT_EQ(record->width, c.width);
        EXPECT_EQ(record->height, c.height);
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        FrameRecordDecoder decoder;
        BgrPicture decoded;
        for (std::size_t i = k - k % 10; i <= k; ++i) {
            Error error;
            ASSERT_TRUE(decoder.decode(records[i], decoded, &error))
                << "record " << i << ": " << error.text.toStdString();
        }
        EXPECT_GE(test::psnr(decoded.view(), pictures[k].view()), 32.0) << "record " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FrameSequence,
    ::testing::Values(SequenceCase{"Pattern640x480", "testsrc2=size=640x480:rate=15", 640, 480, 25},
                      SequenceCase{"Pattern1280x720", "testsrc2=size=1280x720:rate=15", 1280, 720,
                                   12}),
    [](const auto& info) { return std::string(info.param.name); });

// Pure noise is the worst case for the record length limit: the key frame must
// still fit in a record (and decode), at some loss of quality.
TEST(FrameCompressor, NoiseKeyFrameFitsInARecord)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures("nullsrc=size=1280x720,geq=random(1)*255:128:128", 1280, 720, 2);
    if (pictures.size() != 2)
        GTEST_SKIP() << "ffmpeg command line not available";
    FrameCompressor compressor;
    FrameRecordDecoder decoder;
    for (const BgrPicture& picture : pictures) {
        Error error;
        const std::vector<std::uint8_t> record =
            compressor.compress(encodeBmp24(picture.view()), &error);
        ASSERT_FALSE(record.empty()) << error.text.toStdString();
        EXPECT_LE(record.size(), kRecordHeaderSize + kRecordMaxData);
        BgrPicture decoded;
        EXPECT_TRUE(decoder.decode(record, decoded, &error)) << error.text.toStdString();
    }
}

// A restart and a change of size both begin a new sequence with a key frame.
TEST(FrameCompressor, RestartAndResizeGiveKeyFrames)
{
    const auto small = test::lavfiPictures("testsrc2=size=160x120", 160, 120, 3);
    const auto large = test::lavfiPictures("testsrc2=size=320x240", 320, 240, 1);
    if (small.size() != 3 || large.size() != 1)
        GTEST_SKIP() << "ffmpeg command line not available";
    FrameCompressor compressor;
    auto isKey = [&](const BgrPicture& picture) {
        const std::vector<std::uint8_t> bytes =
            compressor.compress(encodeBmp24(picture.view()), nullptr);
        const auto record = parseFrameRecord(bytes, nullptr);
        return record && recordIsKeyFrame(*record);
    };
    EXPECT_TRUE(isKey(small[0]));
    EXPECT_FALSE(isKey(small[1]));
    compressor.restart();
    EXPECT_TRUE(isKey(small[2]));
    EXPECT_TRUE(isKey(large[0]));
}

TEST(FrameCompressor, RefusesWhatIsNotA24BitBmp)
{
    FrameCompressor compressor;
    std::vector<std::uint8_t> bmp = makeBmp(16, 16);
    bmp[kBmpFileHeaderSize + 14] = 32; // 32 bits per pixel
    Error error;
    EXPECT_TRUE(compressor.compress(bmp, &error).empty());
    EXPECT_TRUE(error.failed());
    EXPECT_TRUE(compressor.compress(std::vector<std::uint8_t>(20, 'B'), &error).empty());
    bmp = makeBmp(16, 16);
    bmp.resize(bmp.size() - 1);
    EXPECT_TRUE(compressor.compress(bmp, &error).empty());

    // A 24-bit picture behind a 12-byte OS/2 header: readable, but the
    // record's format block needs the 40-byte header it does not have.
    const std::vector<std::uint8_t> full = makeBmp(16, 16);
    std::vector<std::uint8_t> core(full.begin(), full.begin() + kBmpFileHeaderSize);
    const std::vector<std::uint8_t> header = {12, 0, 0, 0, 16, 0, 16, 0, 1, 0, 24, 0};
    core.insert(core.end(), header.begin(), header.end());
    core.insert(core.end(), full.begin() + kBmpHeadersSize, full.end());
    core[10] = std::uint8_t(kBmpFileHeaderSize + header.size());
    ASSERT_TRUE(viewBmp24(core)) << "the view reads such files";
    error = {};
    EXPECT_TRUE(compressor.compress(core, &error).empty());
    EXPECT_EQ(error.code, ErrorCode::InvalidInput);
}

// A decoder's picture in its own pixel format, made from a BGR picture.
AvFramePtr planarPicture(const BgrPicture& picture, AVPixelFormat format)
{
    AvFramePtr frame = makeFrame();
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    CachedSwsContext scaler;
    scaler.prepare(picture.width, picture.height, AV_PIX_FMT_BGR24, picture.width, picture.height,
                   format, SWS_AREA | SWS_ACCURATE_RND);
    const std::uint8_t* src[1] = {picture.pixels.data()};
    const int stride[1] = {picture.width * 3};
    sws_scale(scaler.get(), src, stride, 0, picture.height, frame->data, frame->linesize);
    return frame;
}

class PlanarInput : public ::testing::TestWithParam<AVPixelFormat> {};

// Cameras hand over 4:2:0, 4:2:2 or 4:4:4 pictures, full range or not.
// Compressed straight from those planes a record keeps at least the quality
// of the same picture given as a BMP (colour edges included).
TEST_P(PlanarInput, KeepsTheQualityOfTheBmpPath)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures("testsrc2=size=320x240", 320, 240, 1);
    if (pictures.empty())
        GTEST_SKIP() << "ffmpeg command line not available";
    const BgrPicture& source = pictures[0];
    const AvFramePtr planar = planarPicture(source, GetParam());
    ASSERT_TRUE(planar);

    auto storedQuality = [&](auto&& compress) {
        FrameCompressor compressor;
        Error error;
        const std::vector<std::uint8_t> record = compress(compressor, &error);
        EXPECT_FALSE(record.empty()) << error.text.toStdString();
        FrameRecordDecoder decoder;
        BgrPicture shown;
        EXPECT_TRUE(decoder.decode(record, shown, &error)) << error.text.toStdString();
        return test::psnr(shown.view(), source.view());
    };
    const double viaBmp = storedQuality([&](FrameCompressor& c, Error* error) {
        return c.compress(encodeBmp24(source.view()), error);
    });
    const double direct = storedQuality(
        [&](FrameCompressor& c, Error* error) { return c.compress(planar.get(), error); });
    EXPECT_GE(direct, viaBmp - 0.5) << "BMP path " << viaBmp << " dB";
}

INSTANTIATE_TEST_SUITE_P(Formats, PlanarInput,
                         ::testing::Values(AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                           AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
                                           AV_PIX_FMT_YUV422P),
                         [](const auto& info) {
                             return std::string(av_get_pix_fmt_name(info.param));
                         });

} // namespace
} // namespace orvalo
