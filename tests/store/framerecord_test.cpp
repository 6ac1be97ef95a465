// The compressed frame record layout: what readers accept and refuse.
#include "store/framerecord.h"

#include <gtest/gtest.h>

namespace orvalo {
namespace {

RecordFormatBlock formatBlock(int width, int height)
{
    RecordFormatBlock block{};
    auto put32 = [&](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[offset + i] = std::uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, std::uint32_t(width));
    put32(8, std::uint32_t(height));
    block[12] = 1;
    block[14] = 24;
    return block;
}

std::vector<std::uint8_t> validRecord(std::size_t n = 10)
{
    std::vector<std::uint8_t> data(n, 0x5a);
    return buildFrameRecord(RecordCodec::H264, formatBlock(640, 480), data);
}

void setN(std::vector<std::uint8_t>& record, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        record[4 + i] = std::uint8_t(n >> (8 * i));
}

struct ParseCase {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>&);
    bool accepted;
};

class RecordParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecordParse, AcceptsOrRefuses)
{
    std::vector<std::uint8_t> record = validRecord();
    GetParam().damage(record);
    Error error;
    const auto parsed = parseFrameRecord(record, &error);
    EXPECT_EQ(parsed.has_value(), GetParam().accepted) << error.text.toStdString();
    if (!GetParam().accepted) {
        EXPECT_TRUE(error.failed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordParse,
    ::testing::Values(ParseCase{"Valid", [](auto&) {}, true},
                      ParseCase{"TrailingBytesIgnored", [](auto& r) { r.push_back(0); }, true},
                      ParseCase{"Legacy codec tag", [](auto& r) { r[2] = 0; }, true},
                      ParseCase{"Under52Bytes", [](auto& r) { r.resize(51); }, false},
                      ParseCase{"Empty", [](auto& r) { r.clear(); }, false},
                      ParseCase{"BadMagic", [](auto& r) { r[1] = 'M'; }, false},
                      ParseCase{"UnknownCodec", [](auto& r) { r[2] = 7; }, false},
                      ParseCase{"NZero", [](auto& r) { setN(r, 0); }, false},
                      ParseCase{"NAboveLimit", [](auto& r) { setN(r, 165536); }, false},
                      ParseCase{"NHuge", [](auto& r) { setN(r, 0xffffffffu); }, false},
                      ParseCase{"NPastEnd", [](auto& r) { setN(r, 11); }, false},
                      ParseCase{"ZeroWidth", [](auto& r) { r[12] = r[13] = 0; }, false},
                      ParseCase{"HugeHeight", [](auto& r) { r[19] = 0x7f; }, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

TEST(RecordBuild, RoundTripsAndLimitsN)
{
    const std::vector<std::uint8_t> record = validRecord(kRecordMaxData);
    const auto parsed = parseFrameRecord(record, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->codec, RecordCodec::H264);
    EXPECT_EQ(parsed->data.size(), kRecordMaxData);
    EXPECT_EQ(parsed->width, 640);
    EXPECT_EQ(parsed->height, 480);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3], 0);

    const std::vector<std::uint8_t> tooLong(kRecordMaxData + 1, 0);
    EXPECT_TRUE(buildFrameRecord(RecordCodec::H264, formatBlock(8, 8), tooLong).empty());
    EXPECT_TRUE(buildFrameRecord(RecordCodec::H264, formatBlock(8, 8), {}).empty());
}

} // namespace
} // namespace orvalo
