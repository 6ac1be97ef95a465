#include "store/framecodec.h"

#include <algorithm>

namespace orvalo {

bool FrameCompressor::open(int width, int height, Error* error)
{
    EncoderSetup setup;
    setup.codec = VideoCodecChoice::H264;
    setup.width = width;
    setup.height = height;
    setup.timeBase = {1, 25};
    setup.gopSize = kKeyFrameInterval;
    setup.recordLimits = true;
    setup.crf = m_crf;
    m_index = 0;
    if (!m_encoder.open(setup, error)) {
        m_width = m_height = 0;
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

// The next picture is forced to be a key frame (an IDR with the stream's
// headers, which decodes on its own); the open encoder is kept, so a new
// sequence costs no encoder set-up. Only a quality raised for an oversized
// picture needs the encoder opened afresh.
void FrameCompressor::restart()
{
    if (m_crf != kX264Crf)
        m_encoder.close();
    m_index = 0;
    m_crf = kX264Crf;
}

std::vector<std::uint8_t> FrameCompressor::compress(std::span<const std::uint8_t> bmp, Error* error)
{
    const std::optional<PixelRows> picture = viewBmp24(bmp, error);
    if (!picture)
        return {};
    // The record keeps the file's own 40-byte header: an OS/2 core header
    // has none to keep.
    if (readLe32(bmp, kBmpFileHeaderSize) < kBitmapInfoHeaderSize) {
        setError(error, ErrorCode::InvalidInput, "not an uncompressed 24-bit BMP image");
        return {};
    }
    // The capture format: the BMP's own 40-byte header, then 4 zero bytes.
    RecordFormatBlock format{};
    std::copy_n(bmp.begin() + kBmpFileHeaderSize, kBitmapInfoHeaderSize, format.begin());
    return compressPicture(
        picture->width, picture->height, format,
        [&](std::int64_t pts, bool key, const VideoEncoder::PacketSink& sink, Error* why) {
            return m_encoder.encode(*picture, pts, key, sink, why);
        },
        error);
}

std::vector<std::uint8_t> FrameCompressor::compress(const AVFrame* picture, Error* error)
{
    if (!picture) {
        setError(error, ErrorCode::InvalidInput, "没有画面");
        return {};
    }
    // The format block is the one the picture's BMP would have had.
    RecordFormatBlock format{};
    const std::vector<std::uint8_t> header = bitmapInfoHeader(picture->width, picture->height);
    std::copy(header.begin(), header.end(), format.begin());
    return compressPicture(
        picture->width, picture->height, format,
        [&](std::int64_t pts, bool key, const VideoEncoder::PacketSink& sink, Error* why) {
            return m_encoder.encode(picture, pts, key, sink, why);
        },
        error);
}

std::vector<std::uint8_t> FrameCompressor::compressPicture(int width, int height,
                                                           const RecordFormatBlock& format,
                                                           const EncodeOnce& encode, Error* error)
{
    if (width < 2 || height < 2) {
        setError(error, ErrorCode::InvalidInput, "画面太小，无法压缩");
        return {};
    }
    if (!m_encoder.isOpen() || width != m_width || height != m_height) {
        if (!open(width, height, error))
            return {};
    }
    // The VBV buffer keeps ordinary pictures under the limit; a picture that
    // still overflows (noise, at the lowest quantiser x264 allows under that
    // buffer) is encoded again, coarser, as the key frame of a new sequence.
    constexpr int kCrfStep = 14;
    for (;;) {
        std::vector<std::uint8_t> record;
        int packets = 0;
        std::size_t size = 0;
        const bool key = m_index % kKeyFrameInterval == 0;
        const bool ok = encode(
            m_pts, key,
            [&](AVPacket* packet) {
                ++packets;
                size = std::size_t(packet->size);
                record = buildFrameRecord(RecordCodec::H264, format, {packet->data, size});
                return true;
            },
            error);
        if (ok && packets == 1 && !record.empty()) {
            ++m_index;
            ++m_pts;
            return record;
        }
        const bool tooLarge = ok && packets == 1 && size > kRecordMaxData;
        if (!tooLarge || m_crf >= 51) {
            // The decoder of the sequence would miss this picture: start afresh.
            restart();
            if (ok)
                setError(error, ErrorCode::CodecFailed,
                         packets != 1 ? QStringLiteral("编码器没有为每一帧给出一幅画面")
                                      : QStringLiteral("压缩后的画面太大，一条记录放不下"));
            return {};
        }
        m_crf = std::min(51, m_crf + kCrfStep);
        if (!open(width, height, error))
            return {};
    }
}

void FrameRecordDecoder::reset()
{
    m_decoder.close();
}

const AVFrame* FrameRecordDecoder::decodeFrame(std::span<const std::uint8_t> bytes, Error* error)
{
    const std::optional<FrameRecord> record = parseFrameRecord(bytes, error);
    if (!record)
        return nullptr;
    const bool sameFormat =
        std::equal(record->formatBlock.begin(), record->formatBlock.end(), m_format.begin());
    if (!m_decoder.isOpen() || record->codec != m_codec || !sameFormat) {
        const bool wmv3 = record->codec == RecordCodec::Wmv3;
        // Windows Media Video 9 needs the coded size and the sequence header;
        // H.264 carries both in its stream.
        const bool opened =
            wmv3 ? m_decoder.open(AV_CODEC_ID_WMV3, record->formatBlock.subspan(40, 4),
                                  record->width, record->height, m_bitexact, error)
                 : m_decoder.open(AV_CODEC_ID_H264, {}, 0, 0, m_bitexact, error);
        if (!opened)
            return nullptr;
        m_codec = record->codec;
        std::copy(record->formatBlock.begin(), record->formatBlock.end(), m_format.begin());
    }
    return m_decoder.decode(record->data, error);
}

bool FrameRecordDecoder::decode(std::span<const std::uint8_t> record, BgrPicture& out, Error* error)
{
    const AVFrame* frame = decodeFrame(record, error);
    return frame && m_decoder.toBgr(frame, out, error);
}

} // namespace orvalo
