#include "media/ffmpeg.h"

#include "core/errortext.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/avstring.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvalo {

std::string avErrorText(int code)
{
    return ffmpegErrorText(code);
}

ErrorCode avErrorCode(int rc, ErrorCode fallback)
{
    // FFmpeg's errors from the system are negated errno values.
    const ErrorCode fromSystem = rc < 0 && rc > -4096 ? errorCodeFromErrno(-rc) : ErrorCode::Io;
    return fromSystem == ErrorCode::Io || fromSystem == ErrorCode::InvalidInput ? fallback
                                                                                : fromSystem;
}

Error avError(int rc, ErrorCode fallback, const QString& what)
{
    return {avErrorCode(rc, fallback),
            QStringLiteral("%1（%2）").arg(what, QString::fromStdString(avErrorText(rc)))};
}

namespace {

// FFmpeg's own probe reads 2 KiB first and doubles up to 1 MiB until a
// demuxer is sure enough; the same steps here give the same choice.
constexpr std::size_t kProbeFirst = 2048;
constexpr std::size_t kProbeMost = std::size_t(1) << 20;

// Demuxers whose input is a list of further files or addresses to open.
constexpr char kPlaylistDemuxers[] = "hls,applehttp,concat,dash,imf,webm_dash_manifest";

// A playlist by its first text, also where FFmpeg's probe would not say so
// (an HLS list without its usual extension, a concat list without header).
bool looksLikePlaylist(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n'))
        text.remove_prefix(1);
    for (const std::string_view mark : {"#EXTM3U", "#EXTINF", "ffconcat", "file '", "[playlist]"}) {
        if (text.starts_with(mark))
            return true;
    }
    return (text.starts_with("<?xml") || text.starts_with("<MPD")) &&
           text.substr(0, kProbeFirst).find("<MPD") != std::string_view::npos;
}

// Reads up to `want` bytes in all into `data` (kept across calls); false at
// the end of the file or on an error (`*code` then set).
bool readUpTo(int fd, std::vector<std::uint8_t>& data, std::size_t want, int* code)
{
    while (data.size() < want) {
        const std::size_t have = data.size();
        data.resize(want);
        const ssize_t n = ::read(fd, data.data() + have, want - have);
        if (n < 0 && errno == EINTR) {
            data.resize(have);
            continue;
        }
        data.resize(have + std::size_t(std::max<ssize_t>(n, 0)));
        if (n < 0)
            *code = errno;
        if (n <= 0)
            return false;
    }
    return true;
}

} // namespace

LocalFileFormat probeLocalFile(const std::string& path, const char* accepted)
{
    LocalFileFormat result;
    // Non-blocking, so that a FIFO under a video's name does not hang here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.fault = LocalFileFault::Unreadable;
        result.code = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.fault = LocalFileFault::Unreadable;
        result.code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return result;
    }
    std::vector<std::uint8_t> data;
    const AVInputFormat* format = nullptr;
    int code = 0;
    for (std::size_t size = kProbeFirst;; size = std::min(size * 2, kProbeMost)) {
        const bool more = readUpTo(fd, data, size, &code) && size < kProbeMost;
        if (code != 0)
            break;
        // The probe reads up to AVPROBE_PADDING_SIZE zero bytes past the end.
        std::vector<std::uint8_t> padded(data.size() + AVPROBE_PADDING_SIZE, 0);
        std::copy(data.begin(), data.end(), padded.begin());
        AVProbeData probe{};
        probe.filename = path.c_str();
        probe.buf = padded.data();
        probe.buf_size = int(data.size());
        int score = 0;
        format = av_probe_input_format3(&probe, 1, &score);
        // Short of all there is, only a sure match counts, as in FFmpeg.
        if (!more || (format && score > AVPROBE_SCORE_RETRY))
            break;
        format = nullptr;
    }
    ::close(fd);
    if (code != 0) {
        result.fault = LocalFileFault::Unreadable;
        result.code = code;
        return result;
    }
    if (format)
        result.formatName = format->name;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (looksLikePlaylist(text) ||
        (format && av_match_list(format->name, kPlaylistDemuxers, ',') > 0))
        result.fault = LocalFileFault::Playlist;
    else if (!format)
        result.fault = LocalFileFault::Unrecognised;
    else if (av_match_list(format->name, accepted, ',') <= 0)
        result.fault = LocalFileFault::NotAccepted;
    else
        result.format = format;
    return result;
}

void restrictToLocalFile(AvDictionary& options, const AVInputFormat* format)
{
    options.set("protocol_whitelist", "file");
    if (format)
        options.set("format_whitelist", format->name);
}

std::string localFileUrl(const std::string& path)
{
    return "file:" + path;
}

namespace {

std::string localFileFaultText(const LocalFileFormat& probe, const char* kind)
{
    // A space between Chinese text and a Latin word ("不是 AVI 录像").
    const std::string what = (kind[0] & 0x80) ? std::string(kind) : " " + std::string(kind);
    switch (probe.fault) {
    case LocalFileFault::None:
        return {};
    case LocalFileFault::Unreadable:
        return probe.code == EINVAL ? "这不是普通文件" : systemErrorText(probe.code);
    case LocalFileFault::Playlist:
        return "这个文件不是" + what +
               "，而是一个播放列表，它会让播放器去读取其他文件或网络地址，因此不予打开";
    case LocalFileFault::Unrecognised:
        return "无法识别这个文件的格式，它不是" + what;
    case LocalFileFault::NotAccepted:
        return "这个文件不是" + what + "（它是 " + probe.formatName + " 格式）";
    }
    return {};
}

} // namespace

Error localFileFault(const LocalFileFormat& probe, const char* kind)
{
    if (probe.fault == LocalFileFault::None)
        return {};
    const ErrorCode code = probe.fault == LocalFileFault::Unreadable && probe.code != EINVAL
                               ? errorCodeFromErrno(probe.code)
                               : ErrorCode::InvalidInput;
    return {code, QString::fromStdString(localFileFaultText(probe, kind))};
}

AvInputPtr openLocalFile(const std::string& path, const char* accepted, const char* kind,
                         Error* error)
{
    const LocalFileFormat probe = probeLocalFile(path, accepted);
    if (probe.fault != LocalFileFault::None) {
        setError(error, localFileFault(probe, kind));
        return {};
    }
    AvDictionary options;
    restrictToLocalFile(options, probe.format);
    AVFormatContext* raw = nullptr;
    const std::string url = localFileUrl(path);
    // On failure avformat_open_input frees the context.
    if (const int rc = avformat_open_input(&raw, url.c_str(), probe.format, options.address());
        rc < 0) {
        setError(error, avErrorCode(rc, ErrorCode::Io), QString::fromStdString(avErrorText(rc)));
        return {};
    }
    return AvInputPtr(raw);
}

void registerAvDevices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace orvalo
