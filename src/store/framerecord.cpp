#include "store/framerecord.h"

#include <algorithm>

namespace orvalo {

namespace {

std::uint32_t get16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}
std::uint32_t get32(const std::uint8_t* p)
{
    return get16(p) | (get16(p + 2) << 16);
}

// Reads bits most significant first; past the end it reads zeros.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    unsigned bits(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++m_pos) {
            const std::size_t byte = m_pos / 8;
            const unsigned bit = byte < m_bytes.size() ? (m_bytes[byte] >> (7 - m_pos % 8)) & 1 : 0;
            value = (value << 1) | bit;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// An H.264 Annex B stream holding an IDR slice (NAL unit type 5).
bool h264HasIdr(std::span<const std::uint8_t> data)
{
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1f) == 5)
            return true;
    }
    return false;
}

// Windows Media Video 9 (Simple and Main profile): the 4-byte sequence header
// tells which optional fields precede the picture type of each frame header.
bool wmv3IsIntra(std::span<const std::uint8_t> sequenceHeader, std::span<const std::uint8_t> data)
{
    BitReader seq(sequenceHeader);
    seq.bits(2 + 2 + 3 + 5 + 6 + 2 + 4); // profile ... resync marker
    const unsigned rangeReduction = seq.bits(1);
    const unsigned maxBFrames = seq.bits(3);
    seq.bits(2);
    const unsigned interpolationFlag = seq.bits(1);
    if (data.empty())
        return false;
    BitReader frame(data);
    frame.bits(static_cast<int>(interpolationFlag) + 2 + static_cast<int>(rangeReduction));
    if (frame.bits(1))
        return false; // P
    return maxBFrames == 0 || frame.bits(1) == 1;
}

} // namespace

std::optional<FrameRecord> parseFrameRecord(std::span<const std::uint8_t> bytes, Error* error)
{
    if (bytes.size() < kRecordHeaderSize) {
        setError(error, ErrorCode::InvalidInput, "压缩画面记录不足 52 字节");
        return std::nullopt;
    }
    if (bytes[0] != 'C' || bytes[1] != 'L') {
        setError(error, ErrorCode::InvalidInput, "这不是压缩画面记录");
        return std::nullopt;
    }
    const std::uint32_t codec = get16(&bytes[2]);
    if (codec != std::uint32_t(RecordCodec::Wmv3) && codec != std::uint32_t(RecordCodec::H264)) {
        setError(error, ErrorCode::InvalidInput, "压缩画面记录的编码格式未知");
        return std::nullopt;
    }
    const std::uint32_t n = get32(&bytes[4]);
    if (n < 1 || n > kRecordMaxData) {
        setError(error, ErrorCode::InvalidInput, "压缩画面记录的长度超出范围");
        return std::nullopt;
    }
    if (n > bytes.size() - kRecordHeaderSize) {
        setError(error, ErrorCode::InvalidInput, "压缩画面记录不完整");
        return std::nullopt;
    }
    FrameRecord record;
    record.codec = static_cast<RecordCodec>(codec);
    record.formatBlock = bytes.subspan(kRecordFormatOffset, kRecordFormatSize);
    record.data = bytes.subspan(kRecordHeaderSize, n);
    const std::int32_t width = std::int32_t(get32(&record.formatBlock[4]));
    const std::int32_t height = std::int32_t(get32(&record.formatBlock[8]));
    const std::int32_t rows = height < 0 ? -height : height;
    if (width < 1 || width > kRecordMaxSide || rows < 1 || rows > kRecordMaxSide) {
        setError(error, ErrorCode::InvalidInput, "压缩画面记录的画面尺寸超出范围");
        return std::nullopt;
    }
    record.width = width;
    record.height = rows;
    return record;
}

std::vector<std::uint8_t> buildFrameRecord(RecordCodec codec, const RecordFormatBlock& format,
                                           std::span<const std::uint8_t> data)
{
    if (data.empty() || data.size() > kRecordMaxData)
        return {};
    std::vector<std::uint8_t> record(kRecordHeaderSize + data.size());
    const auto n = static_cast<std::uint32_t>(data.size());
    const auto tag = static_cast<std::uint16_t>(codec);
    record[0] = 'C';
    record[1] = 'L';
    record[2] = std::uint8_t(tag);
    record[3] = std::uint8_t(tag >> 8);
    for (int i = 0; i < 4; ++i)
        record[4 + i] = std::uint8_t(n >> (8 * i));
    std::copy(format.begin(), format.end(), record.begin() + kRecordFormatOffset);
    std::copy(data.begin(), data.end(), record.begin() + kRecordHeaderSize);
    return record;
}

bool recordIsKeyFrame(const FrameRecord& record)
{
    if (record.codec == RecordCodec::H264)
        return h264HasIdr(record.data);
    return wmv3IsIntra(record.formatBlock.subspan(40, 4), record.data);
}

} // namespace orvalo
