#include "device/avirecorder.h"

#include "platform/diskspace.h"

#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

namespace orvalo {

namespace {

constexpr std::int64_t kTrailerReserve = 512 * 1024;
constexpr std::int64_t kIndexEntryBytes = 16;
constexpr auto kFreeSpaceAskPeriod = std::chrono::milliseconds(500);

std::int64_t fileSizeLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return std::int64_t(limit.rlim_cur);
}

} // namespace

std::int64_t AviRecorder::finishReserve(std::int64_t packets)
{
    return kTrailerReserve + kIndexEntryBytes * (packets + 1);
}

std::unique_ptr<AviRecorder> AviRecorder::create(const QString& path, VideoCodecChoice codec,
                                                 int width, int height, int periodMs, Error* error)
{
    std::unique_ptr<AviRecorder> recorder(new AviRecorder);
    recorder->m_path = path;
    const QByteArray file = QFile::encodeName(path);
    const QString cannotCreate = QStringLiteral("无法创建录像文件 %1").arg(path);
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, "avi", file.constData());
    if (rc < 0 || !raw) {
        setError(error, avError(rc, ErrorCode::CodecFailed, cannotCreate));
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
    Error why;
    if (!recorder->m_encoder.open(setup, &why)) {
        setError(error, ErrorCode::CodecFailed,
                 QStringLiteral("无法打开录像压缩程序（%1）").arg(why.text));
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) {
        setError(error, {ErrorCode::Io, cannotCreate});
        return nullptr;
    }
    const AVCodecContext* c = recorder->m_encoder.context();
    if (rc = avcodec_parameters_from_context(stream->codecpar, c); rc < 0) {
        setError(error, avError(rc, ErrorCode::CodecFailed, cannotCreate));
        return nullptr;
    }
    stream->time_base = c->time_base;
    stream->avg_frame_rate = c->framerate;
    recorder->m_stream = stream;
    if (rc = avio_open(&raw->pb, file.constData(), AVIO_FLAG_WRITE); rc < 0) {
        setError(error, avError(rc, ErrorCode::Io, cannotCreate));
        return nullptr;
    }
    rc = avformat_write_header(raw, nullptr);
    if (rc >= 0 && raw->pb->error < 0)
        rc = raw->pb->error;
    if (rc < 0) {
        setError(error, avError(rc, ErrorCode::Io, cannotCreate));
        avio_closep(&raw->pb);
        QFile::remove(path); // a file without a header is of no use
        return nullptr;
    }
    recorder->m_sizeLimit = fileSizeLimit();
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
    m_largestPacket = std::max<std::int64_t>(m_largestPacket, packet->size);
    av_packet_rescale_ts(packet, m_encoder.context()->time_base, m_stream->time_base);
    const int rc = av_interleaved_write_frame(m_output.get(), packet);
    if (rc < 0) {
        m_writeError = avError(rc, ErrorCode::Io, QStringLiteral("录像写入失败"));
        return false;
    }
    ++m_written;
    return true;
}

// Whether the file may take one more picture and still be finished: the
// next picture is assumed as large as twice the largest so far.
bool AviRecorder::roomForNextPicture()
{
    const std::int64_t size = avio_tell(m_output->pb);
    const std::int64_t need =
        2 * std::max<std::int64_t>(m_largestPacket, 64 * 1024) + finishReserve(m_written + 1);
    if (m_sizeLimit >= 0 && size + need > m_sizeLimit)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (m_freeBytes < 0 || now - m_freeAskedAt >= kFreeSpaceAskPeriod) {
        const QString folder = QFileInfo(m_path).absolutePath();
        m_freeBytes = std::int64_t(freeBytes(folder));
        m_freeAskedAt = now;
    }
    // freeBytes is 0 when it cannot ask; the writes then tell.
    return m_freeBytes == 0 || need <= m_freeBytes;
}

bool AviRecorder::write(const AVFrame* picture, std::int64_t index, Error* error)
{
    if (m_finished)
        return setError(error, {ErrorCode::InvalidInput, QStringLiteral("录像已经结束")});
    if (!roomForNextPicture())
        return setError(error, {ErrorCode::DiskFull, QStringLiteral("磁盘空间不足，录像已停止")});
    Error why;
    const bool ok = m_encoder.encode(
        picture, index, false, [this](AVPacket* packet) { return writePacket(packet); }, &why);
    if (!ok) {
        if (m_writeError.failed())
            return setError(error, m_writeError);
        return setError(error, ErrorCode::CodecFailed,
                        QStringLiteral("压缩录像画面失败（%1）").arg(why.text));
    }
    return true;
}

bool AviRecorder::finish(Error* error)
{
    if (m_finished)
        return true;
    m_finished = true;
    bool ok = true;
    Error why;
    if (!m_encoder.flush([this](AVPacket* packet) { return writePacket(packet); }, &why))
        ok = setError(error, m_writeError.failed() ? m_writeError
                                                   : Error{ErrorCode::CodecFailed, why.text});
    const QString cannotFinish = QStringLiteral("录像文件 %1 无法完成").arg(m_path);
    int rc = av_write_trailer(m_output.get());
    if (rc >= 0 && m_output->pb->error < 0)
        rc = m_output->pb->error;
    if (rc < 0)
        ok = setError(error, avError(rc, ErrorCode::Io, cannotFinish));
    if (rc = avio_closep(&m_output->pb); rc < 0)
        ok = setError(error, avError(rc, ErrorCode::Io, cannotFinish));
    m_encoder.close();
    return ok;
}

} // namespace orvalo
