#include "playback/avireader.h"

#include "media/videodecoder.h"

#include <QFile>

#include <algorithm>

namespace orvalo {

namespace {

Error ffmpegError(const char* what, int code, ErrorCode fallback)
{
    return {avErrorCode(code, fallback),
            QStringLiteral("%1：%2").arg(QString::fromUtf8(what),
                                         QString::fromStdString(avErrorText(code)))};
}

// Pictures per second: for AVI the stream's time base is one picture.
AVRational rateOf(const AVStream* stream)
{
    const AVRational tb = stream->time_base;
    // In 64 bits: a damaged header's time base can be near the int range.
    if (tb.num > 0 && tb.den > 0 && tb.den >= tb.num && tb.den <= std::int64_t(1000) * tb.num)
        return av_inv_q(tb);
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 0.1 && av_q2d(rate) <= 1000)
            return rate;
    }
    return AVRational{25, 1};
}

} // namespace

AviReader::~AviReader()
{
    close();
}

void AviReader::close()
{
    m_decoder.reset();
    m_input.reset();
    m_packet.reset();
    m_frame.reset();
    m_held.reset();
    m_scaler = {};
    m_stream = -1;
    m_count = 0;
    m_heldFrame = -1;
    m_keyFrames.clear();
    m_draining = false;
}

bool AviReader::openInput(const QString& path, Error* error)
{
    m_decoder.reset();
    m_input.reset();
    // Only the AVI demuxer and only the file itself: a file named ".avi"
    // that is really a playlist is refused before it can open anything.
    Error why;
    m_input = openLocalFile(QFile::encodeName(path).toStdString(), "avi", "AVI 录像", &why);
    if (!m_input)
        return setError(error, why.code, QStringLiteral("无法打开录像：") + why.text);
    AVFormatContext* raw = m_input.get();
    if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0)
        return setError(error, ffmpegError("无法读取录像", rc, ErrorCode::Io));
    m_stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_stream < 0)
        return setError(error, ErrorCode::InvalidInput, QStringLiteral("录像里没有视频"));
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* stream = raw->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return setError(error, ErrorCode::CodecFailed,
                        QStringLiteral("没有 %1 的解码器")
                            .arg(QLatin1String(avcodec_get_name(stream->codecpar->codec_id))));
    AvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return setError(error, ErrorCode::CodecFailed, QStringLiteral("内存不足"));
    decoder->thread_count = 1;
    decoder->max_pixels = kMaxDecodedPixels;
    if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        return setError(error, ffmpegError("无法打开解码器", rc, ErrorCode::CodecFailed));
    m_decoder = std::move(decoder);
    m_timeBase = stream->time_base;
    m_rate = rateOf(stream);
    m_start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    m_draining = false;
    return true;
}

bool AviReader::open(const QString& path, const Cancelled& cancelled, Error* error)
{
    close();
    m_path = path;
    m_packet = makePacket();
    m_frame = makeFrame();
    m_held = makeFrame();
    if (!m_packet || !m_frame || !m_held) {
        close();
        return setError(error, ErrorCode::CodecFailed, QStringLiteral("内存不足"));
    }
    if (!openInput(path, error)) {
        close();
        return false;
    }
    const std::int64_t header = m_input->streams[m_stream]->nb_frames;
    if (header > 0) {
        m_count = header;
        return true;
    }
    if (!countFrames(cancelled, error) || !rewindTo(0, error)) {
        close();
        return false;
    }
    return true;
}

// Reads the whole file once: the frame count and the key frames of a file
// whose header and index were never written.
bool AviReader::countFrames(const Cancelled& cancelled, Error* error)
{
    std::int64_t last = -1;
    int packets = 0;
    for (;;) {
        if ((++packets & 63) == 0 && cancelled && cancelled())
            return setError(error, ErrorCode::Cancelled, QStringLiteral("已取消"));
        const int rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc < 0)
            break; // the end, or where the file was cut off
        const bool usable = m_packet->stream_index == m_stream && m_packet->size > 0 &&
                            !(m_packet->flags & AV_PKT_FLAG_CORRUPT);
        const std::int64_t ts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
        if (usable && ts != AV_NOPTS_VALUE) {
            const std::int64_t frame = frameOf(ts);
            last = std::max(last, frame);
            if (m_packet->flags & AV_PKT_FLAG_KEY)
                m_keyFrames.push_back(frame);
        }
        av_packet_unref(m_packet.get());
    }
    if (last < 0)
        return setError(error, ErrorCode::InvalidInput, QStringLiteral("录像里没有画面"));
    std::sort(m_keyFrames.begin(), m_keyFrames.end());
    if (m_keyFrames.empty() || m_keyFrames.front() > 0)
        m_keyFrames.insert(m_keyFrames.begin(), 0);
    m_count = last + 1;
    return true;
}

std::int64_t AviReader::frameOf(std::int64_t timestamp) const
{
    return av_rescale_q_rnd(timestamp - m_start, m_timeBase, av_inv_q(m_rate),
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t AviReader::timestampOf(std::int64_t frame) const
{
    return m_start + av_rescale_q(frame, av_inv_q(m_rate), m_timeBase);
}

// Positions the demuxer at the key frame at or before `frame`.
bool AviReader::rewindTo(std::int64_t frame, Error* error)
{
    std::int64_t target = frame;
    if (!m_keyFrames.empty()) {
        const auto it = std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), frame);
        target = it == m_keyFrames.begin() ? 0 : *(it - 1);
    }
    int rc = av_seek_frame(m_input.get(), m_stream, timestampOf(target), AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && target == 0) {
        // No index to seek with: start the file afresh.
        if (!openInput(m_path, error))
            return false;
        rc = 0;
    }
    if (rc < 0)
        return setError(error, ffmpegError("无法在录像中定位", rc, ErrorCode::Io));
    avcodec_flush_buffers(m_decoder.get());
    m_draining = false;
    m_heldFrame = -1;
    return true;
}

bool AviReader::decodeNext(std::int64_t* frame, Error* error)
{
    for (;;) {
        int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (rc == 0) {
            std::int64_t ts = m_frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE)
                ts = m_frame->pkt_dts;
            av_frame_unref(m_held.get());
            av_frame_move_ref(m_held.get(), m_frame.get());
            m_heldFrame = ts == AV_NOPTS_VALUE ? m_heldFrame + 1 : frameOf(ts);
            *frame = m_heldFrame;
            return true;
        }
        if (rc == AVERROR_EOF)
            return false;
        if (rc != AVERROR(EAGAIN))
            return setError(error, ffmpegError("解码失败", rc, ErrorCode::CodecFailed));
        if (m_draining)
            return false;
        rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc < 0) {
            // The end of the file, or where a cut-off file stops: what the
            // decoder still holds comes out next.
            m_draining = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
            continue;
        }
        // A picture cut short (the end of a killed recording) is left out, as
        // when counting; one that fails to decode is skipped.
        if (m_packet->stream_index == m_stream && m_packet->size > 0 &&
            !(m_packet->flags & AV_PKT_FLAG_CORRUPT))
            avcodec_send_packet(m_decoder.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

bool AviReader::convertHeld(AviPicture* picture, Error* error)
{
    const AVFrame* f = m_held.get();
    if (!f || f->width <= 0 || f->height <= 0 || f->format < 0)
        return setError(error, ErrorCode::InvalidInput, QStringLiteral("没有画面"));
    QImage image(f->width, f->height, QImage::Format_BGR888);
    if (image.isNull())
        return setError(error, ErrorCode::CodecFailed, QStringLiteral("内存不足"));
    if (!scalePacked(m_scaler, f, f->width, f->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, image.bits(),
                     int(image.bytesPerLine())))
        return setError(error, ErrorCode::CodecFailed, QStringLiteral("无法转换解码出的像素格式"));
    picture->image = std::move(image);
    picture->frame = m_heldFrame;
    return true;
}

bool AviReader::next(AviPicture* picture, Error* error)
{
    if (!isOpen())
        return setError(error, ErrorCode::InvalidInput, QStringLiteral("没有打开录像"));
    std::int64_t frame = -1;
    if (!decodeNext(&frame, error))
        return false;
    return convertHeld(picture, error);
}

bool AviReader::seek(std::int64_t frame, AviPicture* picture, Error* error)
{
    if (!isOpen())
        return setError(error, ErrorCode::InvalidInput, QStringLiteral("没有打开录像"));
    frame = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(m_count - 1, 0));
    if (!rewindTo(frame, error))
        return false;
    std::int64_t decoded = -1;
    bool any = false;
    while (decoded < frame) {
        Error why;
        if (!decodeNext(&decoded, &why)) {
            if (!any)
                return setError(error, why.failed() ? why
                                                    : Error{ErrorCode::InvalidInput,
                                                            QStringLiteral("该位置没有画面")});
            break; // a cut-off file ends before `frame`: its last picture
        }
        any = true;
    }
    return convertHeld(picture, error);
}

} // namespace orvalo
