#include "device/avirecorder.h"

namespace orvalo {

namespace {
bool setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

std::unique_ptr<AviRecorder> AviRecorder::create(const QString& path, VideoCodecChoice codec,
                                                 int width, int height, int periodMs,
                                                 std::string* error)
{
    std::unique_ptr<AviRecorder> recorder(new AviRecorder);
    const QByteArray file = path.toUtf8();
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, "avi", file.constData());
    if (rc < 0 || !raw) {
        setError(error, "cannot create an AVI muxer: " + avErrorText(rc));
        return nullptr;
    }
    recorder->m_output.reset(raw);
    EncoderSetup setup;
    setup.codec = codec;
    setup.width = width;
    setup.height = height;
    setup.timeBase = AVRational{periodMs, 1000};
    av_reduce(&setup.timeBase.num, &setup.timeBase.den, periodMs, 1000, 1 << 16);
    setup.gopSize = std::max(1, 2000 / periodMs); // a key frame about every 2 s
    if (!recorder->m_encoder.open(setup, error))
        return nullptr;
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) {
        setError(error, "out of memory");
        return nullptr;
    }
    const AVCodecContext* c = recorder->m_encoder.context();
    if (rc = avcodec_parameters_from_context(stream->codecpar, c); rc < 0) {
        setError(error, avErrorText(rc));
        return nullptr;
    }
    stream->time_base = c->time_base;
    stream->avg_frame_rate = c->framerate;
    recorder->m_stream = stream;
    if (rc = avio_open(&raw->pb, file.constData(), AVIO_FLAG_WRITE); rc < 0) {
        setError(error, "cannot create " + file.toStdString() + ": " + avErrorText(rc));
        return nullptr;
    }
    if (rc = avformat_write_header(raw, nullptr); rc < 0) {
        setError(error, "cannot write the AVI header: " + avErrorText(rc));
        return nullptr;
    }
    recorder->m_finished = false;
    return recorder;
}

AviRecorder::~AviRecorder()
{
    finish(nullptr);
}

bool AviRecorder::writePacket(AVPacket* packet)
{
    packet->stream_index = m_stream->index;
    av_packet_rescale_ts(packet, m_encoder.context()->time_base, m_stream->time_base);
    const int rc = av_interleaved_write_frame(m_output.get(), packet);
    if (rc < 0) {
        m_writeError = "writing the AVI file failed: " + avErrorText(rc);
        return false;
    }
    ++m_written;
    return true;
}

bool AviRecorder::write(const BgrView& picture, std::int64_t index, std::string* error)
{
    if (m_finished)
        return setError(error, "recording already finished");
    const bool ok = m_encoder.encode(
        picture, index, false, [this](AVPacket* packet) { return writePacket(packet); }, error);
    if (!ok && !m_writeError.empty())
        setError(error, m_writeError);
    return ok;
}

bool AviRecorder::finish(std::string* error)
{
    if (m_finished)
        return true;
    m_finished = true;
    bool ok = m_encoder.flush([this](AVPacket* packet) { return writePacket(packet); }, error);
    if (const int rc = av_write_trailer(m_output.get()); rc < 0)
        ok = setError(error, "finishing the AVI file failed: " + avErrorText(rc));
    if (const int rc = avio_closep(&m_output->pb); rc < 0)
        ok = setError(error, "closing the AVI file failed: " + avErrorText(rc));
    m_encoder.close();
    return ok;
}

} // namespace orvalo
