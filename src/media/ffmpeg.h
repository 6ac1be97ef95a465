// Ownership of FFmpeg objects: one std::unique_ptr type per kind of handle, so
// that every context, frame, packet and dictionary is freed on every path.
// Differences between FFmpeg versions are kept in this header only.
#pragma once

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

// sws_getCachedContext over an owned context: reuses it when the parameters
// match, else frees it and makes a new one; null when that fails.
inline void cacheSwsContext(SwsContextPtr& context, int srcWidth, int srcHeight,
                            AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                            AVPixelFormat dstFormat, int flags)
{
    context.reset(sws_getCachedContext(context.release(), srcWidth, srcHeight, srcFormat, dstWidth,
                                       dstHeight, dstFormat, flags, nullptr, nullptr, nullptr));
}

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

// Whether a decoded picture is a key frame.
inline bool frameIsKey(const AVFrame* frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 29, 100)
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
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

// Registers the capture devices of libavdevice once per process and keeps
// FFmpeg's own messages to errors (the program keeps no log); any thread.
void registerAvDevices();

} // namespace orvalo
