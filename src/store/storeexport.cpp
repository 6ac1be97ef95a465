#include "store/storeexport.h"

#include "core/errortext.h"
#include "media/ffmpeg.h"
#include "media/videoencoder.h"
#include "store/framecodec.h"
#include "store/newfile.h"
#include "store/storereader.h"
#include "store/storetime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace orvalo {

namespace {

constexpr int kExportKeyInterval = 25; // pictures between key frames when encoding again

ExportResult failure(ExportFailure kind, Error error)
{
    ExportResult result;
    result.failure = kind;
    result.error = std::move(error);
    return result;
}

bool cancelled(const ExportOptions& options)
{
    return options.cancel && options.cancel->load();
}

// The NAL units of an H.264 Annex B stream: (offset of the unit's header, size).
std::vector<std::pair<std::size_t, std::size_t>> nalUnits(std::span<const std::uint8_t> data)
{
    std::vector<std::pair<std::size_t, std::size_t>> units;
    std::size_t start = std::string::npos;
    for (std::size_t i = 0; i + 2 < data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (start != std::string::npos) {
            std::size_t end = i;
            while (end > start && data[end - 1] == 0)
                --end; // the zero byte of a 4-byte start code belongs to the next unit
            units.emplace_back(start, end - start);
        }
        start = i + 3;
        i += 2;
    }
    if (start != std::string::npos && start < data.size())
        units.emplace_back(start, data.size() - start);
    return units;
}

// Whether the data is plausibly an H.264 picture: it starts with a start
// code, every unit has a valid header and one of them is a slice.
bool h264LooksWhole(std::span<const std::uint8_t> data)
{
    if (data.size() < 4 || data[0] != 0 || data[1] != 0)
        return false;
    const auto units = nalUnits(data);
    if (units.empty() || units.front().first > 4)
        return false;
    bool slice = false;
    for (const auto& [offset, size] : units) {
        const std::uint8_t header = data[offset];
        const int type = header & 0x1f;
        if (size < 2 || (header & 0x80) || type == 0 || type > 23)
            return false;
        slice = slice || type == 1 || type == 5;
    }
    return slice;
}

// The sequence and picture parameter sets of a key picture, with start codes.
std::vector<std::uint8_t> h264ParameterSets(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> sets;
    for (const auto& [offset, size] : nalUnits(data)) {
        const int type = data[offset] & 0x1f;
        if (type != 7 && type != 8)
            continue;
        sets.insert(sets.end(), {0, 0, 0, 1});
        sets.insert(sets.end(), data.begin() + std::ptrdiff_t(offset),
                    data.begin() + std::ptrdiff_t(offset + size));
    }
    return sets;
}

// ISO 8601 in UTC of a local wall time (see storetime.h), for the file's
// creation_time; empty when the local time does not exist.
std::string utcText(std::int64_t wallMs)
{
    const auto [days, ms] = splitWallMs(wallMs);
    const std::time_t asUtc = std::time_t(days * 86'400 + ms / 1000);
    std::tm local{};
    if (!gmtime_r(&asUtc, &local))
        return {};
    local.tm_isdst = -1; // the same fields, read as local time
    const std::time_t real = std::mktime(&local);
    std::tm utc{};
    if (real == std::time_t(-1) || !gmtime_r(&real, &utc))
        return {};
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", int(ms % 1000));
    return text;
}

// Pictures' timestamps from the records' times: strictly increasing, with
// the time base of the container.
class Timeline {
public:
    Timeline(AVRational timeBase, std::int64_t firstMs, std::int64_t stepMs)
        : m_timeBase(timeBase), m_firstMs(firstMs), m_stepMs(stepMs)
    {}
    AVRational timeBase() const { return m_timeBase; }
    std::int64_t duration() const { return std::max<std::int64_t>(1, ticks(m_stepMs)); }

    // The timestamp of the next picture; a record without time follows the
    // previous one by one step.
    std::int64_t next(bool hasTime, std::int64_t timeMs)
    {
        std::int64_t ts = hasTime ? ticks(timeMs - m_firstMs) : m_last + duration();
        if (m_last != AV_NOPTS_VALUE && ts <= m_last)
            ts = m_last + 1;
        m_last = ts;
        return ts;
    }

private:
    std::int64_t ticks(std::int64_t ms) const
    {
        return av_rescale_q_rnd(ms, AVRational{1, 1000}, m_timeBase,
                                AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    AVRational m_timeBase;
    std::int64_t m_firstMs;
    std::int64_t m_stepMs;
    std::int64_t m_last = AV_NOPTS_VALUE;
};

// The video file being written: a temporary file beside the output
// (newfile.h), named as the output once complete, removed otherwise. Its header is written with
// the first picture, which carries the H.264 parameter sets the container
// needs.
class OutputFile {
public:
    ~OutputFile() { discard(); }

    bool create(const std::string& container, const std::string& outPath, Error* error)
    {
        if (!m_file.create(outPath, error))
            return false;
        m_file.closeDescriptor(); // the muxer opens it by name
        const std::string& tempPath = m_file.tempPath();
        AVFormatContext* raw = nullptr;
        const int rc =
            avformat_alloc_output_context2(&raw, nullptr, container.c_str(), tempPath.c_str());
        if (rc < 0 || !raw) {
            return setError(error, avErrorCode(rc, ErrorCode::CodecFailed),
                            QString::fromStdString("无法创建 " + container + " 文件的写入器：" +
                                                   avErrorText(rc)));
        }
        m_output.reset(raw);
        m_stream = avformat_new_stream(raw, nullptr);
        if (!m_stream) {
            return setError(error, ErrorCode::CodecFailed, "内存不足");
        }
        // The file itself and nothing else: a name with a colon is still a
        // file name, not an FFmpeg protocol.
        AvDictionary options;
        restrictToLocalFile(options, nullptr);
        if (const int orc = avio_open2(&raw->pb, localFileUrl(tempPath).c_str(), AVIO_FLAG_WRITE,
                                       nullptr, options.address());
            orc < 0) {
            return setError(error, avErrorCode(orc, ErrorCode::Io),
                            QString::fromStdString(outPath + ": " + avErrorText(orc)));
        }
        return true;
    }

    AVCodecParameters* parameters() { return m_stream->codecpar; }
    void setTimeBase(AVRational timeBase) { m_timeBase = timeBase; }
    void setCreationTime(const std::string& iso)
    {
        if (!iso.empty())
            av_dict_set(&m_output->metadata, "creation_time", iso.c_str(), 0);
    }

    // Writes one picture (timestamps in the time base set above).
    bool write(AVPacket* packet, Error* error)
    {
        if (!m_headerWritten && !writeHeader(packet, error))
            return false;
        packet->stream_index = m_stream->index;
        av_packet_rescale_ts(packet, m_timeBase, m_stream->time_base);
        if (const int rc = av_interleaved_write_frame(m_output.get(), packet); rc < 0) {
            return setError(error, avErrorCode(rc, ErrorCode::Io),
                            QString::fromStdString("写入视频失败：" + avErrorText(rc)));
        }
        return true;
    }

    // Finishes the file and gives it the output's name; an existing file
    // there is replaced only with `replace`.
    bool commit(bool replace, Error* error)
    {
        int rc = av_write_trailer(m_output.get());
        if (rc >= 0)
            rc = avio_closep(&m_output->pb);
        if (rc < 0) {
            return setError(error, avErrorCode(rc, ErrorCode::Io),
                            QString::fromStdString("完成视频文件失败：" + avErrorText(rc)));
        }
        m_output.reset();
        return m_file.commit(replace, error);
    }

    void discard()
    {
        m_output.reset();
        m_file.discard();
    }

private:
    bool writeHeader(const AVPacket* first, Error* error)
    {
        AVCodecParameters* par = m_stream->codecpar;
        if (par->codec_id == AV_CODEC_ID_H264 && par->extradata_size == 0) {
            const std::vector<std::uint8_t> sets =
                h264ParameterSets({first->data, std::size_t(first->size)});
            par->extradata =
                static_cast<std::uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par->extradata) {
                return setError(error, ErrorCode::CodecFailed, "内存不足");
            }
            std::copy(sets.begin(), sets.end(), par->extradata);
            par->extradata_size = int(sets.size());
        }
        m_stream->time_base = m_timeBase;
        if (const int rc = avformat_write_header(m_output.get(), nullptr); rc < 0) {
            return setError(error, avErrorCode(rc, ErrorCode::Io),
                            QString::fromStdString("无法写入视频文件头：" + avErrorText(rc)));
        }
        m_headerWritten = true;
        return true;
    }

    AvOutputPtr m_output;
    AVStream* m_stream = nullptr; // owned by m_output
    AVRational m_timeBase{1, 1000};
    NewFile m_file;
    bool m_headerWritten = false;
};

enum class PassEnd { Done, NeedsEncoding };

// One export, record by record from the first ID to the last.
class StoreExporter {
public:
    StoreExporter(StoreReader& store, std::string container, std::string outPath,
                  const ExportOptions& options)
        : m_store(store), m_container(std::move(container)), m_outPath(std::move(outPath)),
          m_options(options)
    {}

    ExportResult run();

private:
    bool prepare(ExportResult* result);
    Timeline makeTimeline() const;
    bool openOutput(OutputFile& out, ExportResult* result) const;
    PassEnd copyRecords(ExportResult* result);
    void encodeRecords(ExportResult* result);
    bool finish(OutputFile& out, ExportResult* result) const;
    // Reads record `id`; false (nothing to write) for a missing record.
    bool readRecord(std::int64_t id, StoreRecord* record, ExportResult* result);
    void report(std::int64_t id) const
    {
        if (m_options.progress)
            m_options.progress(id - m_firstId + 1, m_lastId - m_firstId + 1);
    }

    StoreReader& m_store;
    const std::string m_container;
    const std::string m_outPath;
    const ExportOptions& m_options;
    std::int64_t m_firstId = 0;
    std::int64_t m_lastId = 0;
    std::int64_t m_firstMs = 0;
    std::int64_t m_stepMs = 200;
    bool m_firstHasTime = false;
};

bool StoreExporter::prepare(ExportResult* result)
{
    Error error;
    if (!m_store.bounds(&m_firstId, &m_lastId, &error)) {
        *result = failure(ExportFailure::BadStore, error);
        return false;
    }
    if (m_lastId <= 0) {
        *result = failure(ExportFailure::BadStore, {ErrorCode::StoreFailed, "录像库中没有记录"});
        return false;
    }
    bool secondHasTime = false;
    std::int64_t secondMs = 0;
    m_store.readTime(m_firstId, &m_firstMs, &m_firstHasTime, &error);
    if (m_lastId > m_firstId)
        m_store.readTime(m_firstId + 1, &secondMs, &secondHasTime, &error);
    if (m_firstHasTime && secondHasTime && secondMs - m_firstMs >= 10 &&
        secondMs - m_firstMs <= 10'000)
        m_stepMs = secondMs - m_firstMs;
    return true;
}

// Matroska and MP4 keep milliseconds. AVI has one time step per picture
// and fills a gap with empty entries, so its step is the store's own record
// period (its first interval): a regular store keeps its times exactly.
Timeline StoreExporter::makeTimeline() const
{
    AVRational timeBase{1, 1000};
    if (m_container == "avi")
        av_reduce(&timeBase.num, &timeBase.den, m_stepMs, 1000, 1 << 16);
    return Timeline(timeBase, m_firstHasTime ? m_firstMs : 0, m_stepMs);
}

bool StoreExporter::openOutput(OutputFile& out, ExportResult* result) const
{
    Error error;
    if (!out.create(m_container, m_outPath, &error)) {
        *result = failure(ExportFailure::BadOutput, error);
        return false;
    }
    if (m_firstHasTime)
        out.setCreationTime(utcText(m_firstMs));
    return true;
}

bool StoreExporter::readRecord(std::int64_t id, StoreRecord* record, ExportResult* result)
{
    Error error;
    const ReadStatus status = m_store.read(id, record, &error);
    if (status == ReadStatus::Failed)
        ++result->skipped;
    return status == ReadStatus::Ok;
}

bool StoreExporter::finish(OutputFile& out, ExportResult* result) const
{
    if (result->written == 0) {
        *result =
            failure(ExportFailure::NoPictures, {ErrorCode::CodecFailed, "没有一条记录能读成图像"});
        return false;
    }
    Error error;
    if (!out.commit(m_options.overwrite, &error)) {
        *result = failure(ExportFailure::Failed, error);
        return false;
    }
    return true;
}

PassEnd StoreExporter::copyRecords(ExportResult* result)
{
    OutputFile out;
    if (!openOutput(out, result))
        return PassEnd::Done;
    Timeline timeline = makeTimeline();
    out.setTimeBase(timeline.timeBase());
    AvPacketPtr packet = makePacket();
    std::optional<RecordFormatBlock> format; // of the first picture written
    for (std::int64_t id = m_firstId; id <= m_lastId; ++id) {
        if (cancelled(m_options)) {
            *result = failure(ExportFailure::Cancelled, {ErrorCode::Cancelled, "已取消"});
            return PassEnd::Done;
        }
        report(id);
        StoreRecord record;
        if (!readRecord(id, &record, result))
            continue;
        const std::optional<FrameRecord> parsed = parseFrameRecord(record.pic, nullptr);
        if (!parsed || parsed->codec != RecordCodec::H264 || !h264LooksWhole(parsed->data)) {
            if (parsed && parsed->codec != RecordCodec::H264)
                return PassEnd::NeedsEncoding;
            ++result->skipped;
            continue;
        }
        const bool key = recordIsKeyFrame(*parsed);
        if (!format) {
            if (!key) {
                ++result->skipped; // nothing before it to decode it from
                continue;
            }
            format.emplace();
            std::copy(parsed->formatBlock.begin(), parsed->formatBlock.end(), format->begin());
            AVCodecParameters* par = out.parameters();
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            par->width = parsed->width;
            par->height = parsed->height;
            par->format = AV_PIX_FMT_YUV420P;
        } else if (!std::equal(format->begin(), format->end(), parsed->formatBlock.begin())) {
            return PassEnd::NeedsEncoding; // the picture size changed on the way
        }
        Error error;
        if (const int rc = av_new_packet(packet.get(), int(parsed->data.size())); rc < 0) {
            *result = failure(ExportFailure::Failed, {avErrorCode(rc, ErrorCode::CodecFailed),
                                                      QString::fromStdString(avErrorText(rc))});
            return PassEnd::Done;
        }
        std::copy(parsed->data.begin(), parsed->data.end(), packet->data);
        packet->pts = packet->dts = timeline.next(record.hasTime, record.timeMs);
        packet->duration = timeline.duration();
        if (key)
            packet->flags |= AV_PKT_FLAG_KEY;
        const bool written = out.write(packet.get(), &error);
        av_packet_unref(packet.get());
        if (!written) {
            *result = failure(ExportFailure::Failed, error);
            return PassEnd::Done;
        }
        ++result->written;
    }
    finish(out, result);
    return PassEnd::Done;
}

void StoreExporter::encodeRecords(ExportResult* result)
{
    OutputFile out;
    if (!openOutput(out, result))
        return;
    result->reencoded = true;
    Timeline timeline = makeTimeline();
    out.setTimeBase(timeline.timeBase());
    FrameRecordDecoder decoder;
    VideoEncoder encoder;
    Error error;
    const VideoEncoder::PacketSink sink = [&](AVPacket* packet) {
        return out.write(packet, &error);
    };
    BgrPicture picture;
    for (std::int64_t id = m_firstId; id <= m_lastId; ++id) {
        if (cancelled(m_options)) {
            *result = failure(ExportFailure::Cancelled, {ErrorCode::Cancelled, "已取消"});
            return;
        }
        report(id);
        StoreRecord record;
        if (!readRecord(id, &record, result))
            continue;
        if (!decoder.decode(record.pic, picture, nullptr)) {
            ++result->skipped;
            continue;
        }
        if (!encoder.isOpen()) {
            EncoderSetup setup;
            setup.codec = VideoCodecChoice::H264;
            setup.width = picture.width;
            setup.height = picture.height;
            setup.timeBase = timeline.timeBase();
            setup.gopSize = kExportKeyInterval;
            if (!encoder.open(setup, &error) ||
                avcodec_parameters_from_context(out.parameters(), encoder.context()) < 0) {
                *result = failure(ExportFailure::Failed, error);
                return;
            }
        }
        const std::int64_t pts = timeline.next(record.hasTime, record.timeMs);
        if (!encoder.encode(picture.view(), pts, false, sink, &error)) {
            *result = failure(ExportFailure::Failed, error);
            return;
        }
        ++result->written;
    }
    if (encoder.isOpen() && !encoder.flush(sink, &error)) {
        *result = failure(ExportFailure::Failed, error);
        return;
    }
    finish(out, result);
}

ExportResult StoreExporter::run()
{
    ExportResult result;
    if (!prepare(&result))
        return result;
    if (copyRecords(&result) == PassEnd::Done)
        return result;
    result = ExportResult{};
    encodeRecords(&result);
    return result;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::string exportContainerFor(const std::string& outPath)
{
    const std::size_t dot = outPath.find_last_of('.');
    const std::size_t slash = outPath.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = outPath.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == "mkv")
        return "matroska";
    if (extension == "mp4")
        return "mp4";
    if (extension == "avi")
        return "avi";
    return {};
}

ExportResult exportFrameStore(const std::string& storePath, const std::string& outPath,
                              const ExportOptions& options)
{
    const std::string container = exportContainerFor(outPath);
    if (container.empty())
        return failure(
            ExportFailure::BadOutput,
            {ErrorCode::InvalidInput,
             QString::fromStdString(outPath + "：视频文件名必须以 .mkv、.mp4 或 .avi 结尾")});
    if (sameFile(storePath, outPath))
        return failure(ExportFailure::BadOutput,
                       {ErrorCode::InvalidInput,
                        QString::fromStdString(outPath + "：这就是要导出的录像库本身")});
    if (!options.overwrite && ::access(outPath.c_str(), F_OK) == 0)
        return failure(ExportFailure::BadOutput, fileSystemError(outPath, EEXIST));
    Error error;
    std::unique_ptr<StoreReader> store = openStoreReader(storePath, &error);
    if (!store)
        return failure(ExportFailure::BadStore,
                       {error.code, QString::fromStdString(storePath + ": ") + error.text});
    return StoreExporter(*store, container, outPath, options).run();
}

} // namespace orvalo
