#include "device/sourcereader.h"

#include <algorithm>
#include <thread>

namespace orvalo {

namespace {

// The failure of a source call that ended with `rc`: `lateText` (the
// user's text) when the source did not answer in time, else FFmpeg's reason.
Error sourceCallError(bool late, int rc, const char* lateText)
{
    if (late)
        return {ErrorCode::TimedOut, QString::fromUtf8(lateText)};
    return {avErrorCode(rc, ErrorCode::SourceFailed), QString::fromStdString(avErrorText(rc))};
}

} // namespace

SourceReader::SourceReader(const SourceSpec& source, const std::atomic<bool>& stop)
    : m_source(source), m_stop(stop)
{}

int SourceReader::interrupted(void* opaque)
{
    auto* self = static_cast<SourceReader*>(opaque);
    if (self->m_stop.load(std::memory_order_relaxed))
        return 1;
    if (std::chrono::steady_clock::now() > self->m_deadline) {
        self->m_timedOut = true;
        return 1;
    }
    return 0;
}

void SourceReader::arm(std::chrono::steady_clock::duration timeout)
{
    m_timedOut = false;
    m_deadline = std::chrono::steady_clock::now() + timeout;
}

bool SourceReader::open(Error* error)
{
    m_failureCode = 0;
    if (m_source.kind == SourceKind::Invalid)
        return setError(error, ErrorCode::InvalidInput, m_source.error);
    registerAvDevices();
    const AVInputFormat* format = nullptr;
    if (!m_source.inputFormat.empty()) {
        format = av_find_input_format(m_source.inputFormat.c_str());
        if (!format)
            return setError(
                error, ErrorCode::SourceFailed,
                QString::fromStdString("音视频库没有这种输入：" + m_source.inputFormat));
    }
    AvDictionary options;
    for (const auto& [key, value] : m_source.options)
        options.set(key.c_str(), value);
    if (m_source.kind == SourceKind::File) {
        // Any video file, but only by the demuxer its contents name and only
        // the file itself: never a playlist that leads to other files or to
        // the network.
        const std::string path = m_source.location.substr(m_source.location.find(':') + 1);
        const LocalFileFormat probe = probeLocalFile(path, kVideoFileFormats);
        if (probe.fault != LocalFileFault::None)
            return setError(error, localFileFault(probe, "视频文件"));
        format = probe.format;
        restrictToLocalFile(options, format);
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return setError(error, ErrorCode::SourceFailed, "内存不足");
    raw->interrupt_callback = {&SourceReader::interrupted, this};
    if (m_source.kind == SourceKind::V4l2)
        raw->flags |= AVFMT_FLAG_NONBLOCK; // reads return EAGAIN instead of blocking
    arm(kOpenTimeout);
    // On failure avformat_open_input frees the context.
    int rc = avformat_open_input(&raw, m_source.location.c_str(), format, options.address());
    if (rc < 0) {
        m_failureCode = m_timedOut ? 0 : rc;
        return setError(error, sourceCallError(m_timedOut, rc, "视频源没有及时应答"));
    }
    m_input.reset(raw);
    arm(kOpenTimeout);
    if (rc = avformat_find_stream_info(m_input.get(), nullptr); rc < 0)
        return setError(error, sourceCallError(m_timedOut, rc, "视频源没有及时应答"));
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        return setError(error, m_stream < 0
                                   ? Error{ErrorCode::SourceFailed, "视频源中没有视频"}
                                   : Error{ErrorCode::CodecFailed, "没有能解码这种视频的解码器"});
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_frame = makeFrame();
    m_packet = makePacket();
    if (!m_decoder || !m_frame || !m_packet)
        return setError(error, ErrorCode::SourceFailed, "内存不足");
    if (rc = avcodec_parameters_to_context(m_decoder.get(), m_input->streams[m_stream]->codecpar);
        rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString(avErrorText(rc)));
    m_decoder->thread_count = 1; // one picture in, one out, no delay
    m_decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (rc = avcodec_open2(m_decoder.get(), codec, nullptr); rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                        QString::fromStdString("无法打开解码器：" + avErrorText(rc)));
    m_codec = codec;
    // Reduced pictures need a codec whose every picture stands alone (any
    // packet may go to either decoder) and that can decode at a fraction of
    // the size: MJPEG, as network cameras and webcams send it.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    m_intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    m_maxReduction = m_intraOnly ? std::min(int(codec->max_lowres), 3) : 0;
    return true;
}

bool SourceReader::sendsJpeg() const
{
    return m_codec && m_codec->id == AV_CODEC_ID_MJPEG;
}

int SourceReader::width() const
{
    return m_input ? m_input->streams[m_stream]->codecpar->width : 0;
}

int SourceReader::height() const
{
    return m_input ? m_input->streams[m_stream]->codecpar->height : 0;
}

void SourceReader::setReduction(int level)
{
    level = std::clamp(level, 0, m_maxReduction);
    if (level == m_reduction)
        return;
    m_reduction = level;
    m_reducedDecoder.reset();
    if (level > 0 && !openReducedDecoder(level))
        m_reduction = 0;
}

bool SourceReader::openReducedDecoder(int level)
{
    AvCodecContextPtr decoder(avcodec_alloc_context3(m_codec));
    if (!decoder ||
        avcodec_parameters_to_context(decoder.get(), m_input->streams[m_stream]->codecpar) < 0)
        return false;
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    decoder->lowres = level;
    if (avcodec_open2(decoder.get(), m_codec, nullptr) < 0)
        return false;
    m_reducedDecoder = std::move(decoder);
    return true;
}

AVCodecContext* SourceReader::decoderFor(bool reduced) const
{
    return reduced && m_reducedDecoder ? m_reducedDecoder.get() : m_decoder.get();
}

SourceReader::Result SourceReader::readPacket(Error* error)
{
    for (;;) {
        if (m_stop.load())
            return Result::Stopped;
        const int rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN)) { // non-blocking device with no picture yet
            if (std::chrono::steady_clock::now() > m_deadline) {
                setError(error, ErrorCode::TimedOut, "没有及时收到画面");
                return Result::Failed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (rc == AVERROR_EOF)
            return Result::End;
        if (rc < 0) {
            if (m_stop.load())
                return Result::Stopped;
            m_failureCode = m_timedOut ? 0 : rc;
            setError(error, sourceCallError(m_timedOut, rc, "没有及时收到画面"));
            return Result::Failed;
        }
        if (m_packet->stream_index == m_stream)
            return Result::Picture;
        av_packet_unref(m_packet.get());
    }
}

SourceReader::Result SourceReader::next(Error* error, const std::function<PictureUse()>& use)
{
    m_failureCode = 0;
    arm(kReadTimeout);
    // Pictures still held come first: a file's last ones while draining,
    // else whatever the decoder used last has ready.
    AVCodecContext* decoder = m_draining ? m_decoder.get() : decoderFor(!m_lastFull);
    for (;;) {
        av_frame_unref(m_frame.get());
        int rc = avcodec_receive_frame(decoder, m_frame.get());
        if (rc == 0) {
            m_lastFull = decoder == m_decoder.get();
            return Result::Picture;
        }
        if (rc == AVERROR_EOF) {
            m_draining = false;
            avcodec_flush_buffers(m_decoder.get());
            if (m_reducedDecoder)
                avcodec_flush_buffers(m_reducedDecoder.get());
            return Result::End;
        }
        if (rc != AVERROR(EAGAIN)) {
            setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                     QString::fromStdString("解码失败：" + avErrorText(rc)));
            return Result::Failed;
        }
        if (m_draining) {
            setError(error, ErrorCode::CodecFailed, "解码器已停止");
            return Result::Failed;
        }
        const Result read = readPacket(error);
        if (read == Result::End) {
            m_draining = true;
            decoder = m_decoder.get();
            avcodec_send_packet(decoder, nullptr); // let held pictures out
            continue;
        }
        if (read != Result::Picture)
            return read;
        if (m_tap)
            m_tap(*m_packet);
        const PictureUse wanted = use ? use() : PictureUse::Full;
        if (wanted == PictureUse::None && m_intraOnly) {
            av_packet_unref(m_packet.get());
            arm(kReadTimeout); // the source answered; it is not late
            continue;
        }
        decoder = decoderFor(wanted != PictureUse::Full);
        rc = avcodec_send_packet(decoder, m_packet.get());
        av_packet_unref(m_packet.get());
        // A damaged packet from a camera is skipped, not fatal.
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN)) {
            setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                     QString::fromStdString("解码失败：" + avErrorText(rc)));
            return Result::Failed;
        }
    }
}

std::int64_t SourceReader::pictureTimeUs() const
{
    const std::int64_t ts = m_frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return -1;
    return av_rescale_q(ts, m_input->streams[m_stream]->time_base, AVRational{1, 1000000});
}

bool SourceReader::rewind(Error* error)
{
    arm(kOpenTimeout);
    const int rc = avformat_seek_file(m_input.get(), -1, INT64_MIN, 0, 0, 0);
    if (rc < 0)
        return setError(error, avErrorCode(rc, ErrorCode::SourceFailed),
                        QString::fromStdString("无法重新启动视频源：" + avErrorText(rc)));
    avcodec_flush_buffers(m_decoder.get());
    if (m_reducedDecoder)
        avcodec_flush_buffers(m_reducedDecoder.get());
    m_draining = false;
    return true;
}

} // namespace orvalo
