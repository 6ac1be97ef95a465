// libjpeg reports errors by longjmp. Each direction has one function with the
// setjmp (readImage, writeImage); what they change lives in a job or handle
// object outside that function, and the handles free themselves.
#include "convert/jpegcodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

namespace orvalo {

namespace {

constexpr int kRowsPerCall = 16;

struct ErrorManager {
    jpeg_error_mgr base{}; // first, so that libjpeg's pointer is ours too
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool truncated = false;
    bool cancelled = false;
};

// libjpeg calls it often while it decodes (per row group, per block row of
// each pass of a progressive file): a raised flag leaves by the error path.
struct CancelProgress {
    jpeg_progress_mgr base{}; // first, so that libjpeg's pointer is ours too
    DecodeCancel cancel = nullptr;
    ErrorManager* errors = nullptr;
};

void onProgress(j_common_ptr info)
{
    auto* progress = reinterpret_cast<CancelProgress*>(info->progress);
    if (!decodeCancelled(progress->cancel))
        return;
    progress->errors->cancelled = true;
    std::longjmp(progress->errors->jump, 1);
}

[[noreturn]] void onError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are ignored, except a file that ends early: libjpeg would paint
// the rest grey and carry on, we stop.
void onMessage(j_common_ptr info, int level)
{
    if (level != -1 || info->err->msg_code != JWRN_JPEG_EOF)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->truncated = true;
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void installErrors(ErrorManager& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
}

class Decompressor {
public:
    Decompressor()
    {
        installErrors(errors);
        info.err = &errors.base;
    }
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info{};
    ErrorManager errors;
    CancelProgress progress;
    bool created = false;
};

struct DecodeJob {
    std::span<const std::uint8_t> input;
    Picture* picture = nullptr;
    bool cmyk = false;
    std::vector<std::uint8_t> cmykRow;
    DecodeCancel cancel = nullptr;
    DecodeResult result;
};

// After the header: checks the size, chooses the output colours and starts.
// False (with job.result) when the picture is out of bounds.
bool startImage(Decompressor& d, DecodeJob& job)
{
    job.result = checkPictureSize(d.info.image_width, d.info.image_height);
    if (!job.result.ok())
        return false;
    job.cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = job.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d.info);
    job.result = allocatePicture(*job.picture, int(d.info.output_width), int(d.info.output_height),
                                 3, PixelStart::Undefined);
    if (!job.result.ok())
        return false;
    if (job.cmyk)
        job.cmykRow.resize(std::size_t(d.info.output_width) * 4);
    return true;
}

// CMYK as Adobe writes it (inverted) or as the standard says.
void cmykToRgb(const std::uint8_t* in, std::uint8_t* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? in[c] : 255u - in[c];
            out[c] = std::uint8_t((v * k + 127) / 255);
        }
    }
}

void readRows(Decompressor& d, DecodeJob& job)
{
    Picture& picture = *job.picture;
    while (d.info.output_scanline < d.info.output_height) {
        if (decodeCancelled(job.cancel)) {
            job.result = decodeCancelledResult();
            return;
        }
        const int y = int(d.info.output_scanline);
        if (job.cmyk) {
            JSAMPROW row = job.cmykRow.data();
            if (jpeg_read_scanlines(&d.info, &row, 1) == 1)
                cmykToRgb(row, picture.row(y), picture.width, d.info.saw_Adobe_marker);
            continue;
        }
        JSAMPROW rows[kRowsPerCall];
        const int count = std::min(kRowsPerCall, picture.height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = picture.row(y + i);
        jpeg_read_scanlines(&d.info, rows, JDIMENSION(count));
    }
}

bool readImage(Decompressor& d, DecodeJob& job)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    if (job.cancel) {
        d.progress.base.progress_monitor = onProgress;
        d.progress.cancel = job.cancel;
        d.progress.errors = &d.errors;
        d.info.progress = &d.progress.base;
    }
    jpeg_mem_src(&d.info, job.input.data(), static_cast<unsigned long>(job.input.size()));
    jpeg_read_header(&d.info, TRUE);
    if (!startImage(d, job))
        return true;
    readRows(d, job);
    if (!job.result.ok())
        return true; // called off: the rest is not read
    jpeg_finish_decompress(&d.info);
    return true;
}

// Compressed bytes go straight into a vector that grows as needed.
struct VectorDestination {
    jpeg_destination_mgr base{}; // first, so that libjpeg's pointer is ours too
    std::vector<std::uint8_t>* out = nullptr;

    static VectorDestination* of(j_compress_ptr info)
    {
        return reinterpret_cast<VectorDestination*>(info->dest);
    }
    static void init(j_compress_ptr info)
    {
        VectorDestination* d = of(info);
        d->out->resize(64 * 1024);
        d->base.next_output_byte = d->out->data();
        d->base.free_in_buffer = d->out->size();
    }
    static boolean grow(j_compress_ptr info)
    {
        VectorDestination* d = of(info);
        const std::size_t used = d->out->size();
        d->out->resize(used * 2);
        d->base.next_output_byte = d->out->data() + used;
        d->base.free_in_buffer = d->out->size() - used;
        return TRUE;
    }
    static void finish(j_compress_ptr info)
    {
        VectorDestination* d = of(info);
        d->out->resize(d->out->size() - d->base.free_in_buffer);
    }
};

class Compressor {
public:
    explicit Compressor(std::vector<std::uint8_t>& out)
    {
        installErrors(errors);
        info.err = &errors.base;
        destination.out = &out;
        destination.base.init_destination = VectorDestination::init;
        destination.base.empty_output_buffer = VectorDestination::grow;
        destination.base.term_destination = VectorDestination::finish;
    }
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct info{};
    ErrorManager errors;
    VectorDestination destination;
    bool created = false;
};

void setUpCompression(Compressor& c, const PixelRows& rows, const JpegSettings& settings)
{
    c.info.dest = &c.destination.base;
    c.info.image_width = JDIMENSION(rows.width);
    c.info.image_height = JDIMENSION(rows.height);
    c.info.input_components = 3;
    c.info.in_color_space = rows.bgr ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(&c.info);
    if (settings.greyscale)
        jpeg_set_colorspace(&c.info, JCS_GRAYSCALE);
    jpeg_set_quality(&c.info, settings.quality, TRUE);
    c.info.optimize_coding = settings.optimiseHuffman ? TRUE : FALSE;
    c.info.smoothing_factor = settings.smoothing;
}

bool writeImage(Compressor& c, const PixelRows& picture, const JpegSettings& settings)
{
    if (setjmp(c.errors.jump))
        return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    setUpCompression(c, picture, settings);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        const int y = int(c.info.next_scanline);
        JSAMPROW rows[kRowsPerCall];
        const int count = std::min(kRowsPerCall, picture.height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(picture.row(y + i));
        jpeg_write_scanlines(&c.info, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&c.info);
    return true;
}

} // namespace

DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, Picture& picture, DecodeCancel cancel)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return decodeFailure(DecodeStatus::UnknownFormat, "not a JPEG file");
    DecodeJob job;
    job.input = bytes;
    job.picture = &picture;
    job.cancel = cancel;
    Decompressor decompressor;
    if (!readImage(decompressor, job)) {
        if (decompressor.errors.cancelled)
            return decodeCancelledResult();
        return decodeFailure(decompressor.errors.truncated ? DecodeStatus::Truncated
                                                           : DecodeStatus::Corrupt,
                             decompressor.errors.message);
    }
    return job.result;
}

bool encodeJpeg(const PixelRows& rows, const JpegSettings& settings, std::vector<std::uint8_t>& out,
                Error* error)
{
    out.clear();
    Compressor compressor(out);
    if (!writeImage(compressor, rows, settings)) {
        setError(error, ErrorCode::CodecFailed, QString::fromUtf8(compressor.errors.message));
        out.clear();
        return false;
    }
    return true;
}

} // namespace orvalo
