#include "media/videoencoder.h"

#include "media/pictureconvert.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace orvalo {

namespace {

AVPixelFormat encoderPixelFormat(VideoCodecChoice codec)
{
    switch (codec) {
    case VideoCodecChoice::Mjpeg:
        return AV_PIX_FMT_YUVJ420P;
    case VideoCodecChoice::Raw:
        return AV_PIX_FMT_BGR24;
    case VideoCodecChoice::Ffv1:
        return AV_PIX_FMT_YUV420P;
    default:
        return AV_PIX_FMT_YUV420P;
    }
}

void applyCodecOptions(AVCodecContext* c, const EncoderSetup& setup, AvDictionary& options)
{
    switch (setup.codec) {
    case VideoCodecChoice::H264:
        c->max_b_frames = 0;
        options.set("preset", kX264Preset);
        options.set("tune", kX264Tune);
        options.set("crf", std::to_string(setup.crf));
        options.set("forced-idr", "1");
        if (setup.recordLimits)
            options.set("x264-params", kX264RecordParams);
        break;
    case VideoCodecChoice::Mjpeg:
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
        c->color_range = AVCOL_RANGE_JPEG;
        break;
    case VideoCodecChoice::Mpeg4:
        c->max_b_frames = 0;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
        break;
    case VideoCodecChoice::Ffv1:
    case VideoCodecChoice::Raw:
        break;
    }
}

} // namespace

const std::vector<VideoCodecInfo>& videoCodecs()
{
    static const std::vector<VideoCodecInfo> codecs = {
        {VideoCodecChoice::H264, "libx264", "H.264 (x264，推荐)"},
        {VideoCodecChoice::Mjpeg, "mjpeg", "Motion JPEG"},
        {VideoCodecChoice::Mpeg4, "mpeg4", "MPEG-4 Part 2"},
        {VideoCodecChoice::Ffv1, "ffv1", "FFV1 (无损)"},
        {VideoCodecChoice::Raw, "rawvideo", "未压缩 (RGB 24 位)"},
    };
    return codecs;
}

std::vector<VideoCodecInfo> availableVideoCodecs()
{
    std::vector<VideoCodecInfo> result;
    for (const VideoCodecInfo& info : videoCodecs())
        if (avcodec_find_encoder_by_name(info.encoderName))
            result.push_back(info);
    return result;
}

const VideoCodecInfo& videoCodecInfo(VideoCodecChoice choice)
{
    for (const VideoCodecInfo& info : videoCodecs())
        if (info.choice == choice)
            return info;
    return videoCodecs().front();
}

void VideoEncoder::close()
{
    m_context.reset();
    m_frame.reset();
    m_packet.reset();
    m_sws.reset();
    m_input.reset();
}

bool VideoEncoder::open(const EncoderSetup& setup, Error* error)
{
    close();
    const VideoCodecInfo& info = videoCodecInfo(setup.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(info.encoderName);
    if (!codec)
        return setError(error, ErrorCode::CodecFailed,
                        QStringLiteral("编码器 %1 不可用").arg(info.encoderName));
    const bool subsampled = setup.codec != VideoCodecChoice::Raw;
    const int width = subsampled ? setup.width & ~1 : setup.width;
    const int height = subsampled ? setup.height & ~1 : setup.height;
    if (width <= 0 || height <= 0)
        return setError(error, ErrorCode::InvalidInput, "画面太小，无法压缩");
    AvCodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return setError(error, ErrorCode::CodecFailed, "内存不足");
    c->width = width;
    c->height = height;
    c->pix_fmt = encoderPixelFormat(setup.codec);
    c->time_base = setup.timeBase;
    c->framerate = av_inv_q(setup.timeBase);
    c->gop_size = setup.gopSize;
    c->thread_count = 1;
    AvDictionary options;
    applyCodecOptions(c.get(), setup, options);
    if (const int rc = avcodec_open2(c.get(), codec, options.address()); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString(std::string("无法打开编码器 ") + info.encoderName +
                                               "：" + avErrorText(rc)));
    AvFramePtr frame = makeFrame();
    AvPacketPtr packet = makePacket();
    if (!frame || !packet)
        return setError(error, ErrorCode::CodecFailed, "内存不足");
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    frame->color_range = c->color_range;
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString(avErrorText(rc)));
    m_context = std::move(c);
    m_frame = std::move(frame);
    m_packet = std::move(packet);
    return true;
}

bool VideoEncoder::encode(const PixelRows& picture, std::int64_t pts, bool key,
                          const PacketSink& sink, Error* error)
{
    if (!m_context)
        return setError(error, ErrorCode::CodecFailed, "编码器没有打开");
    if (!picture.top || picture.width <= 0 || picture.height <= 0)
        return setError(error, ErrorCode::InvalidInput, "画面是空的");
    m_sws.prepare(picture.width, picture.height, picture.bgr ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24,
                  m_context->width, m_context->height, m_context->pix_fmt, SWS_BILINEAR);
    if (!m_sws)
        return setError(error, ErrorCode::CodecFailed, "无法把画面转换成编码器的像素格式");
    if (!writableFrame(error))
        return false;
    const std::uint8_t* src[1] = {picture.top};
    const int srcStride[1] = {static_cast<int>(picture.stride)};
    sws_scale(m_sws.get(), src, srcStride, 0, picture.height, m_frame->data, m_frame->linesize);
    return send(m_frame.get(), pts, key, sink, error);
}

bool VideoEncoder::encode(const AVFrame* picture, std::int64_t pts, bool key,
                          const PacketSink& sink, Error* error)
{
    if (!m_context)
        return setError(error, ErrorCode::CodecFailed, "编码器没有打开");
    if (!picture || picture->width <= 0 || picture->height <= 0 || picture->format < 0)
        return setError(error, ErrorCode::InvalidInput, "画面是空的");
    const auto format = AVPixelFormat(picture->format);
    const bool sameSize =
        picture->width == m_context->width && picture->height == m_context->height;
    if (sameSize && m_context->pix_fmt == AV_PIX_FMT_YUV420P && isFullRange420(picture)) {
        // An MJPEG camera's picture: only its range changes.
        if (!writableFrame(error))
            return false;
        squeezeToVideoRange(picture, m_frame.get());
        return send(m_frame.get(), pts, key, sink, error);
    }
    if (sameSize && format == m_context->pix_fmt) {
        // The decoder's own planes, by reference: nothing is converted.
        if (!m_input)
            m_input = makeFrame();
        av_frame_unref(m_input.get());
        if (!m_input || av_frame_ref(m_input.get(), picture) < 0)
            return setError(error, ErrorCode::CodecFailed, "内存不足");
        m_input->pict_type = AV_PICTURE_TYPE_NONE;
        const bool ok = send(m_input.get(), pts, key, sink, error);
        av_frame_unref(m_input.get());
        return ok;
    }
    // Area averaging keeps the most of the chroma when it is subsampled
    // (4:4:4 or 4:2:2 to 4:2:0): bilinear alone loses about 5 dB there.
    const bool enlarging = picture->width < m_context->width || picture->height < m_context->height;
    m_sws.prepare(picture->width, picture->height, format, m_context->width, m_context->height,
                  m_context->pix_fmt, enlarging ? SWS_BILINEAR : SWS_AREA);
    if (!m_sws)
        return setError(error, ErrorCode::CodecFailed, "无法把画面转换成编码器的像素格式");
    if (!writableFrame(error))
        return false;
    sws_scale(m_sws.get(), picture->data, picture->linesize, 0, picture->height, m_frame->data,
              m_frame->linesize);
    return send(m_frame.get(), pts, key, sink, error);
}

bool VideoEncoder::writableFrame(Error* error)
{
    // The encoder may still hold a reference to the previous picture's buffer.
    if (const int rc = av_frame_make_writable(m_frame.get()); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString(avErrorText(rc)));
    return true;
}

bool VideoEncoder::send(AVFrame* frame, std::int64_t pts, bool key, const PacketSink& sink,
                        Error* error)
{
    frame->pts = pts;
    requestKeyFrame(frame, key);
    if (const int rc = avcodec_send_frame(m_context.get(), frame); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString("压缩失败：" + avErrorText(rc)));
    return drain(sink, error);
}

bool VideoEncoder::flush(const PacketSink& sink, Error* error)
{
    if (!m_context)
        return true;
    const int rc = avcodec_send_frame(m_context.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString("压缩收尾失败：" + avErrorText(rc)));
    return drain(sink, error);
}

bool VideoEncoder::drain(const PacketSink& sink, Error* error)
{
    for (;;) {
        const int rc = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                            QString::fromStdString("压缩失败：" + avErrorText(rc)));
        const bool ok = sink(m_packet.get());
        av_packet_unref(m_packet.get());
        if (!ok)
            return setError(error, ErrorCode::Io, "写入压缩后的画面失败");
    }
}

} // namespace orvalo
