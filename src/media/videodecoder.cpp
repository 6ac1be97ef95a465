#include "media/videodecoder.h"

#include <cstring>

namespace orvalo {

VideoDecoder::~VideoDecoder()
{
    close();
}

void VideoDecoder::close()
{
    m_context.reset();
    m_frame.reset();
    m_packet.reset();
    m_scaler = {};
}

bool VideoDecoder::open(AVCodecID codecId, std::span<const std::uint8_t> extradata, int width,
                        int height, bool bitexact, Error* error)
{
    close();
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (!codec)
        return setError(error, ErrorCode::CodecFailed,
                        QString::fromStdString(std::string("没有能解码这种视频的解码器：") +
                                               avcodec_get_name(codecId)));
    AvCodecContextPtr c(avcodec_alloc_context3(codec));
    AvFramePtr frame = makeFrame();
    AvPacketPtr packet = makePacket();
    if (!c || !frame || !packet)
        return setError(error, ErrorCode::CodecFailed, "内存不足");
    if (!extradata.empty()) {
        c->extradata =
            static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata)
            return setError(error, ErrorCode::CodecFailed, "内存不足");
        std::memcpy(c->extradata, extradata.data(), extradata.size());
        c->extradata_size = static_cast<int>(extradata.size());
    }
    c->width = width;
    c->height = height;
    c->coded_width = width;
    c->coded_height = height;
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Pictures larger than this come only from damaged or hostile data.
    c->max_pixels = kMaxDecodedPixels;
    if (bitexact)
        c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (const int rc = avcodec_open2(c.get(), codec, nullptr); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString(std::string("无法打开解码器 ") + codec->name + "：" +
                                               avErrorText(rc)));
    m_context = std::move(c);
    m_frame = std::move(frame);
    m_packet = std::move(packet);
    return true;
}

const AVFrame* VideoDecoder::decode(std::span<const std::uint8_t> data, Error* error)
{
    if (!m_context) {
        setError(error, ErrorCode::CodecFailed, "解码器没有打开");
        return nullptr;
    }
    // The decoder reads past the end of the data, so it gets a padded copy.
    if (const int rc = av_new_packet(m_packet.get(), static_cast<int>(data.size())); rc < 0) {
        setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                 QString::fromStdString(avErrorText(rc)));
        return nullptr;
    }
    if (!data.empty())
        std::memcpy(m_packet->data, data.data(), data.size());
    int rc = avcodec_send_packet(m_context.get(), m_packet.get());
    av_packet_unref(m_packet.get());
    if (rc < 0) {
        setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                 QString::fromStdString("解码失败：" + avErrorText(rc)));
        return nullptr;
    }
    av_frame_unref(m_frame.get());
    rc = avcodec_receive_frame(m_context.get(), m_frame.get());
    if (rc < 0) {
        if (rc == AVERROR(EAGAIN))
            setError(error, ErrorCode::InvalidInput, "数据中没有画面");
        else
            setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                     QString::fromStdString("解码失败：" + avErrorText(rc)));
        return nullptr;
    }
    return m_frame.get();
}

bool VideoDecoder::toBgr(const AVFrame* frame, BgrPicture& out, Error* error)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->format < 0)
        return setError(error, ErrorCode::InvalidInput, "没有画面");
    out.width = frame->width;
    out.height = frame->height;
    out.pixels.resize(std::size_t(frame->width) * 3 * std::size_t(frame->height));
    if (!scalePacked(m_scaler, frame, frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                     out.pixels.data(), frame->width * 3)) {
        out = {};
        return setError(error, ErrorCode::CodecFailed, "无法转换解码后画面的像素格式");
    }
    return true;
}

} // namespace orvalo
