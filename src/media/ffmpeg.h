// Ownership of FFmpeg objects: one std::unique_ptr type per kind of handle, so
// that every context, frame, packet and dictionary is freed on every path.
// Differences between FFmpeg versions are kept in this header only.
#pragma once

#include "core/error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace orvalo {

struct AvInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct AvOutputDeleter {
    // Closes the file of a muxer context (if it opened one) and frees it.
    void operator()(AVFormatContext* c) const
    {
        if (c && c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct AvCodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AvFrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AvPacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct AvDictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// A scaler kept between pictures of one kind, with the parameters it was made
// for. sws_getCachedContext cannot serve here: for the full-range formats
// (yuvj444p, yuvj422p, the ones MJPEG cameras send) it stores the
// limited-range twin and so never matches the format it was asked for again,
// and every picture would build a new scaler from scratch.
class CachedSwsContext {
public:
    SwsContext* get() const { return m_context.get(); }
    explicit operator bool() const { return bool(m_context); }
    void reset() { m_context.reset(); }
    int made() const { return m_made; } // scalers made so far

    // Keeps the scaler when the parameters are those it was made for, else
    // makes a new one; null when that fails.
    void prepare(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth,
                 int dstHeight, AVPixelFormat dstFormat, int flags)
    {
        const Key key{srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, flags};
        if (m_context && key == m_key)
            return;
        m_context.reset(sws_getContext(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight,
                                       dstFormat, flags, nullptr, nullptr, nullptr));
        m_key = key;
        ++m_made;
    }

private:
    struct Key {
        int srcWidth = 0, srcHeight = 0;
        AVPixelFormat srcFormat = AV_PIX_FMT_NONE;
        int dstWidth = 0, dstHeight = 0;
        AVPixelFormat dstFormat = AV_PIX_FMT_NONE;
        int flags = 0;
        bool operator==(const Key&) const = default;
    };
    SwsContextPtr m_context;
    Key m_key;
    int m_made = 0;
};

// A dictionary of options: av_dict_set and the avformat/avcodec openers take
// the address of the raw pointer, so this keeps it as a member.
class AvDictionary {
public:
    AvDictionary() = default;
    AvDictionary(const AvDictionary&) = delete;
    AvDictionary& operator=(const AvDictionary&) = delete;
    ~AvDictionary() { av_dict_free(&m_dict); }
    void set(const char* key, const char* value) { av_dict_set(&m_dict, key, value, 0); }
    void set(const char* key, const std::string& value) { set(key, value.c_str()); }
    AVDictionary** address() { return &m_dict; }

private:
    AVDictionary* m_dict = nullptr;
};

inline AvFramePtr makeFrame()
{
    return AvFramePtr(av_frame_alloc());
}
inline AvPacketPtr makePacket()
{
    return AvPacketPtr(av_packet_alloc());
}

// Asks an encoder for a key frame at this picture.
inline void requestKeyFrame(AVFrame* frame, bool key)
{
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 29, 100)
    if (key)
        frame->flags |= AV_FRAME_FLAG_KEY;
    else
        frame->flags &= ~AV_FRAME_FLAG_KEY;
#else
    frame->key_frame = key ? 1 : 0;
#endif
}

// The user's text of an FFmpeg error code, in Chinese with FFmpeg's words
// in brackets: "连接被拒绝（Connection refused）". UTF-8; any thread.
std::string avErrorText(int code);
// The code of an FFmpeg failure: the system's (a full disk, a missing file,
// no permission ...) where FFmpeg passes an errno value on, else `fallback`.
ErrorCode avErrorCode(int rc, ErrorCode fallback);
// The error of an FFmpeg call that failed with `rc`, as `what` (user text)
// with the reason in brackets.
Error avError(int rc, ErrorCode fallback, const QString& what);

// ---- Local files

// Why a local file is not opened (LocalFileFormat::fault).
enum class LocalFileFault {
    None,
    Unreadable,   // the file cannot be read (`code` is the errno)
    Playlist,     // a list of other files or addresses (HLS, concat, DASH)
    Unrecognised, // FFmpeg knows no demuxer for it
    NotAccepted,  // a demuxer the caller does not take (`formatName`)
};

// What a local file is, from its own first bytes.
struct LocalFileFormat {
    LocalFileFault fault = LocalFileFault::None;
    const AVInputFormat* format = nullptr; // the demuxer to open it with, when no fault
    std::string formatName;                // the demuxer FFmpeg's probe chose, if any
    int code = 0;
};

// Picks the demuxer for the local file `path` (a path, not a URL) from the
// first bytes of the file, read here with plain reads: nothing else is
// opened. The demuxer must be one of `accepted` (FFmpeg demuxer names,
// comma-separated). A playlist is refused whatever `accepted` holds, and
// whatever the file is called: a playlist saved as "x.avi" would make FFmpeg
// read the files or fetch the addresses it lists.
LocalFileFormat probeLocalFile(const std::string& path, const char* accepted);

// The options that hold FFmpeg to `format` and to the file protocol, so that
// neither the demuxer nor anything it opens reaches another demuxer, the
// network or a device; and the URL of `path` for the file protocol (a
// name with a colon is still a file name).
void restrictToLocalFile(AvDictionary& options, const AVInputFormat* format);
std::string localFileUrl(const std::string& path);

// Opens the local file `path` with the demuxer its first bytes name, one of
// `accepted`, under restrictToLocalFile. Null with `error` when it is
// refused or fails; `kind` names what the caller expected, for the refusals
// ("AVI 录像").
AvInputPtr openLocalFile(const std::string& path, const char* accepted, const char* kind,
                         Error* error);

// A refusal: why the file is not opened, for the user (the system's code for
// an unreadable file, else InvalidInput). `kind` names what the caller
// expected ("AVI 录像", "视频文件"). None for a file without a fault.
Error localFileFault(const LocalFileFormat& probe, const char* kind);

// The demuxers of video files a camera-like file source may be: containers,
// raw streams and still pictures that hold their pictures themselves.
inline constexpr char kVideoFileFormats[] =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpegts,mpeg,flv,asf,ogg,nut,"
    "yuv4mpegpipe,mjpeg,mpjpeg,h264,hevc,m4v,ivf,gif,dv,mxf,jpeg_pipe,png_pipe";

// Registers the capture devices of libavdevice once per process and keeps
// FFmpeg's own messages to errors (the program keeps no log); any thread.
void registerAvDevices();

} // namespace orvalo
