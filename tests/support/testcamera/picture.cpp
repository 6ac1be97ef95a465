#include "picture.h"

#include <linux/videodev2.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <map>
#include <mutex>
#include <tuple>

namespace testcamera {

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::uint8_t lumaAt(int x, int y, int width, int height, std::uint64_t n)
{
    // The frame number in binary along the bottom sixteenth of the picture.
    if (y >= height - height / 16) {
        const int bit = 15 - x * 16 / width;
        return ((n >> bit) & 1) ? 235 : 16;
    }
    const int boxSize = std::max(8, height / 6);
    const int boxX = int((n * std::uint64_t(std::max(1, width / 24))) % std::uint64_t(width));
    const int boxY = height / 3;
    if (x >= boxX && x < boxX + boxSize && y >= boxY && y < boxY + boxSize)
        return 235;
    return std::uint8_t(32 + ((x + y + int(n % 1024) * 8) & 127));
}

std::uint8_t uAt(int x, int width, std::uint64_t n)
{
    return std::uint8_t(64 + ((x * 128 / width + int(n % 64) * 2) & 127));
}

std::uint8_t vAt(int y, int height)
{
    return std::uint8_t(64 + (y * 128 / height));
}

// Paints frame n into a planar frame whose chroma is subsampled
// horizontally by 2 and vertically by `chromaRows` (1 for 4:2:2, 2 for 4:2:0).
void paintPlanar(AVFrame* f, std::uint64_t n, int chromaRows)
{
    for (int y = 0; y < f->height; ++y) {
        std::uint8_t* row = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
        for (int x = 0; x < f->width; ++x)
            row[x] = lumaAt(x, y, f->width, f->height, n);
    }
    for (int cy = 0; cy < f->height / chromaRows; ++cy) {
        std::uint8_t* u = f->data[1] + std::ptrdiff_t(cy) * f->linesize[1];
        std::uint8_t* v = f->data[2] + std::ptrdiff_t(cy) * f->linesize[2];
        for (int cx = 0; cx < f->width / 2; ++cx) {
            u[cx] = uAt(cx * 2, f->width, n);
            v[cx] = vAt(cy * chromaRows, f->height);
        }
    }
}

std::string averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool encodeLoop(std::uint32_t fourcc, int width, int height, int rate,
                std::vector<std::vector<std::uint8_t>>* frames, std::string* error)
{
    const bool jpeg = fourcc == V4L2_PIX_FMT_MJPEG;
    const AVCodec* codec =
        jpeg ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder_by_name("libx264");
    if (!codec && !jpeg)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        *error = jpeg ? "no MJPEG encoder" : "no H.264 encoder";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, rate};
    ctx->framerate = AVRational{rate, 1};
    ctx->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV420P;
    ctx->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    ctx->thread_count = 1;
    if (jpeg) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 5;
    } else {
        ctx->gop_size = EncodedLoop::kLength;
        ctx->max_b_frames = 0;
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
    }
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        *error = "cannot open the encoder: " + averror(rc);
        return false;
    }
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_alloc());
    picture->format = ctx->pix_fmt;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        *error = "out of memory";
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            frames->emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    for (int n = 0; n < EncodedLoop::kLength; ++n) {
        if (av_frame_make_writable(picture.get()) < 0) {
            *error = "out of memory";
            return false;
        }
        paintPlanar(picture.get(), std::uint64_t(n), jpeg ? 1 : 2);
        picture->pts = n;
        picture->quality = ctx->global_quality;
        picture->pict_type = n == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (const int rc = avcodec_send_frame(ctx.get(), picture.get()); rc < 0) {
            *error = "encoding failed: " + averror(rc);
            return false;
        }
        drain();
    }
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    if (frames->size() != std::size_t(EncodedLoop::kLength)) {
        *error = "the encoder gave " + std::to_string(frames->size()) + " frames";
        return false;
    }
    return true;
}

} // namespace

void paintYuyv(std::uint8_t* dst, int width, int height, std::uint64_t n)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t v = vAt(y, height);
        for (int x = 0; x < width; x += 2) {
            *dst++ = lumaAt(x, y, width, height, n);
            *dst++ = uAt(x, width, n);
            *dst++ = lumaAt(x + 1, y, width, height, n);
            *dst++ = v;
        }
    }
}

std::shared_ptr<const EncodedLoop> EncodedLoop::get(std::uint32_t fourcc, int width, int height,
                                                    int rate, std::string* error)
{
    using Key = std::tuple<std::uint32_t, int, int, int>;
    // Never destroyed, like the registry that asks for them.
    static auto* lock = new std::mutex;
    static auto* loops = new std::map<Key, std::shared_ptr<const EncodedLoop>>; // guarded by lock
    const std::scoped_lock guard(*lock);
    const Key key{fourcc, width, height, rate};
    if (const auto it = loops->find(key); it != loops->end())
        return it->second;
    auto loop = std::shared_ptr<EncodedLoop>(new EncodedLoop);
    if (!encodeLoop(fourcc, width, height, rate, &loop->m_frames, error))
        return nullptr;
    (*loops)[key] = loop;
    return loop;
}

std::vector<std::uint8_t> damagedJpeg(const std::vector<std::uint8_t>& frame)
{
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0xFF && frame[i + 1] == 0xDA) {
            scan = i + 2;
            break;
        }
    }
    if (!scan)
        return {frame.begin(), frame.begin() + std::ptrdiff_t(frame.size() / 2)};
    const std::size_t length = (frame[scan] << 8) | frame[scan + 1];
    const std::size_t data = scan + length;
    std::vector<std::uint8_t> out(frame.begin(), frame.begin() + std::ptrdiff_t(data));
    const std::size_t kept = (frame.size() - data) / 2;
    std::uint32_t noise = 0x2545F491;
    for (std::size_t i = 0; i < kept; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const auto byte = std::uint8_t(noise);
        // 0xFF would start a marker; keep the damage inside the scan data.
        out.push_back(byte == 0xFF ? 0xFE : byte);
    }
    return out;
}

} // namespace testcamera
