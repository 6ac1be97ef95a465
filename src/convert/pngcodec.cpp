// libpng reports errors by longjmp. Each direction has one function with the
// setjmp (readImage, writeImage); everything they change lives in a job
// object outside that function, and the handles free themselves.
#include "convert/pngcodec.h"

#include <png.h>

#include <cstring>

namespace orvalo {

namespace {

struct PngIo {
    std::span<const std::uint8_t> input;
    std::size_t at = 0;
    std::vector<std::uint8_t>* output = nullptr;
    std::string message;
    bool truncated = false;
};

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    io->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (io->input.size() - io->at < count) {
        io->truncated = true;
        png_error(png, "file cut short");
    }
    std::memcpy(out, io->input.data() + io->at, count);
    io->at += count;
}

void writeBytes(png_structp png, png_bytep in, png_size_t count)
{
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    io->output->insert(io->output->end(), in, in + count);
}

void flushNothing(png_structp) {}

class PngReadHandle {
public:
    explicit PngReadHandle(PngIo& io)
        : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning))
    {
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReadHandle()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

class PngWriteHandle {
public:
    explicit PngWriteHandle(PngIo& io)
        : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onError, onWarning))
    {
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriteHandle()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;

    png_structp png = nullptr;
    png_infop info = nullptr;
};

struct ReadJob {
    PngIo io;
    Picture* picture = nullptr;
    std::vector<png_bytep> rows;
    int passes = 1; // seven for an interlaced file
    DecodeCancel cancel = nullptr;
    DecodeResult result;
};

// Asks libpng for 8-bit RGB or RGBA whatever the file holds, then sizes the
// picture. False (with job.result) when the picture is out of bounds.
bool prepareRows(PngReadHandle& h, ReadJob& job)
{
    const png_uint_32 width = png_get_image_width(h.png, h.info);
    const png_uint_32 height = png_get_image_height(h.png, h.info);
    const int colourType = png_get_color_type(h.png, h.info);
    if (png_get_bit_depth(h.png, h.info) == 16)
        png_set_scale_16(h.png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(h.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(h.png, h.info) < 8)
        png_set_expand_gray_1_2_4_to_8(h.png);
    if (png_get_valid(h.png, h.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(h.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(h.png);
    job.passes = png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    const int channels = png_get_channels(h.png, h.info);
    if (channels != 3 && channels != 4) {
        job.result = decodeFailure(DecodeStatus::Unsupported, "unexpected PNG layout");
        return false;
    }
    // The user limits above keep both sides within int.
    job.result =
        allocatePicture(*job.picture, int(width), int(height), channels, PixelStart::Undefined);
    if (!job.result.ok())
        return false;
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = job.picture->row(int(y));
    return true;
}

bool readImage(PngReadHandle& h, ReadJob& job)
{
    if (setjmp(png_jmpbuf(h.png)))
        return false;
    png_set_read_fn(h.png, &job.io, readBytes);
    png_set_user_limits(h.png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(h.png, h.info);
    if (!prepareRows(h, job))
        return true;
    // Row by row (every row once per pass), so that a call-off is seen.
    for (int pass = 0; pass < job.passes; ++pass) {
        for (png_bytep row : job.rows) {
            if (decodeCancelled(job.cancel)) {
                job.result = decodeCancelledResult();
                return true;
            }
            png_read_row(h.png, row, nullptr);
        }
    }
    png_read_end(h.png, nullptr);
    return true;
}

struct WriteJob {
    PngIo io;
    const PixelRows* picture = nullptr;
    std::vector<png_bytep> rows;
};

bool writeImage(PngWriteHandle& h, WriteJob& job)
{
    if (setjmp(png_jmpbuf(h.png)))
        return false;
    png_set_write_fn(h.png, &job.io, writeBytes, flushNothing);
    png_set_IHDR(h.png, h.info, png_uint_32(job.picture->width), png_uint_32(job.picture->height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(h.png, h.info);
    if (job.picture->bgr)
        png_set_bgr(h.png);
    png_write_image(h.png, job.rows.data());
    png_write_end(h.png, nullptr);
    return true;
}

} // namespace

DecodeResult decodePng(std::span<const std::uint8_t> bytes, Picture& picture, DecodeCancel cancel)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return decodeFailure(DecodeStatus::UnknownFormat, "not a PNG file");
    ReadJob job;
    job.io.input = bytes;
    job.picture = &picture;
    job.cancel = cancel;
    PngReadHandle handle(job.io);
    if (!handle.info)
        return decodeFailure(DecodeStatus::Corrupt, "libpng could not start");
    if (!readImage(handle, job))
        return decodeFailure(job.io.truncated ? DecodeStatus::Truncated : DecodeStatus::Corrupt,
                             job.io.message);
    return job.result;
}

bool encodePng24(const PixelRows& rows, std::vector<std::uint8_t>& out, Error* error)
{
    WriteJob job;
    job.picture = &rows;
    job.io.output = &out;
    out.clear();
    job.rows.resize(std::size_t(rows.height));
    for (int y = 0; y < rows.height; ++y)
        job.rows[std::size_t(y)] = const_cast<png_bytep>(rows.row(y));
    PngWriteHandle handle(job.io);
    if (!handle.info || !writeImage(handle, job)) {
        setError(error, ErrorCode::CodecFailed,
                 QString::fromStdString(handle.info ? job.io.message : "libpng could not start"));
        out.clear();
        return false;
    }
    return true;
}

} // namespace orvalo
