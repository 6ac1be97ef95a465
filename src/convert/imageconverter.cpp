#include "convert/imageconverter.h"

#include "convert/imagedecoder.h"
#include "convert/pngcodec.h"
#include "core/errortext.h"
#include "media/bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

namespace orvalo {

namespace {

// No picture we accept needs more than this on disk (64 megapixels of
// 32-bit BMP is 256 MB).
constexpr qint64 kMaxSourceBytes = qint64(512) * 1024 * 1024;

using Encoder = std::function<bool(const PixelRows&, std::vector<std::uint8_t>&, Error*)>;

ConvertResult failure(int code, ErrorCode errorCode, const QString& text)
{
    return {code, Error{errorCode, text}};
}

bool cancelled(CancelFlag cancel)
{
    return cancel && cancel->load();
}

QString displayName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

ConvertResult cancelledResult()
{
    return failure(kConvertCancelled, ErrorCode::Cancelled, QStringLiteral("转换已取消。"));
}

ConvertResult sourceFailure(const DecodeResult& decoded, const QString& path)
{
    const QString name = displayName(path);
    switch (decoded.status) {
    case DecodeStatus::UnknownFormat:
        return failure(
            kConvertSourceUnknown, ErrorCode::InvalidInput,
            QStringLiteral("“%1”不是可识别的图片（可转换 BMP、JPG、GIF、PNG、ICO 图片）。")
                .arg(name));
    case DecodeStatus::Unsupported:
        return failure(kConvertSourceUnsupported, ErrorCode::InvalidInput,
                       QStringLiteral("不支持图片“%1”的存储方式。").arg(name));
    case DecodeStatus::TooLarge:
        return failure(kConvertSourceTooLarge, ErrorCode::InvalidInput,
                       QStringLiteral("图片“%1”太大，无法转换。").arg(name));
    case DecodeStatus::Truncated:
        return failure(kConvertSourceDamaged, ErrorCode::InvalidInput,
                       QStringLiteral("图片“%1”不完整（文件被截断）。").arg(name));
    case DecodeStatus::Cancelled:
        return cancelledResult();
    case DecodeStatus::Corrupt:
    case DecodeStatus::Ok:
        break;
    }
    return failure(kConvertSourceDamaged, ErrorCode::InvalidInput,
                   QStringLiteral("图片“%1”已损坏，无法读取。").arg(name));
}

ConvertResult openFailure(const QFile& file, const QString& path)
{
    const QFileInfo info(path);
    const QString name = displayName(path);
    if (!info.exists())
        return failure(kConvertSourceUnreadable, ErrorCode::NotFound,
                       QStringLiteral("图片“%1”不存在。").arg(name));
    if (info.isDir())
        return failure(kConvertSourceUnreadable, ErrorCode::InvalidInput,
                       QStringLiteral("“%1”是文件夹，不是图片。").arg(name));
    if (!info.isReadable())
        return failure(kConvertSourceUnreadable, ErrorCode::AccessDenied,
                       QStringLiteral("没有读取图片“%1”的权限。").arg(name));
    return failure(
        kConvertSourceUnreadable, ErrorCode::Io,
        QStringLiteral("无法读取图片“%1”：%2").arg(name, qtSystemErrorText(file.errorString())));
}

ConvertResult writeFailure(const QSaveFile& file, const QString& path)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    const QString name = displayName(path);
    if (!folder.isDir())
        return failure(kConvertTargetUnwritable, ErrorCode::NotFound,
                       QStringLiteral("无法保存“%1”：文件夹不存在。").arg(name));
    if (!folder.isWritable())
        return failure(kConvertTargetUnwritable, ErrorCode::AccessDenied,
                       QStringLiteral("无法保存“%1”：文件夹是只读的，或没有写入权限。").arg(name));
    if (target.exists() && !target.isWritable())
        return failure(kConvertTargetUnwritable, ErrorCode::AccessDenied,
                       QStringLiteral("无法保存“%1”：已有的同名文件是只读的。").arg(name));
    return failure(kConvertTargetUnwritable, ErrorCode::Io,
                   QStringLiteral("无法保存“%1”（磁盘已满或写入出错）：%2")
                       .arg(name, qtSystemErrorText(file.errorString())));
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
ConvertResult writeReplacing(const QString& path, const std::vector<std::uint8_t>& bytes,
                             CancelFlag cancel)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writeFailure(file, path);
    const qint64 size = qint64(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        ConvertResult result = writeFailure(file, path);
        file.cancelWriting();
        return result;
    }
    if (cancelled(cancel)) {
        file.cancelWriting();
        return cancelledResult();
    }
    if (!file.commit())
        return writeFailure(file, path);
    return {};
}

std::span<const std::uint8_t> byteSpan(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The whole file, read into memory. (Not mapped: a map costs its page
// faults again at every conversion, and a file cut short by someone else
// while mapped would bring the process down.)
ConvertResult readSourceFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return openFailure(file, path);
    if (file.size() > kMaxSourceBytes)
        return sourceFailure({DecodeStatus::TooLarge, "file too large"}, path);
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return openFailure(file, path);
    return {};
}

ConvertResult checkPaths(const QString& source, const QString& target)
{
    if (source.isEmpty())
        return failure(kConvertBadArguments, ErrorCode::InvalidInput,
                       QStringLiteral("没有要转换的图片，请先打开一张图片。"));
    if (target.isEmpty())
        return failure(kConvertBadArguments, ErrorCode::InvalidInput,
                       QStringLiteral("没有给出保存的文件名。"));
    return {};
}

ConvertResult convertWith(const QString& source, const QString& target, const Encoder& encode,
                          CancelFlag cancel)
{
    if (ConvertResult r = checkPaths(source, target); !r.ok())
        return r;
    QByteArray file;
    if (ConvertResult r = readSourceFile(source, file); !r.ok())
        return r;
    // A 24-bit BMP goes to the writer as it lies in the file; anything else
    // is decoded and laid over white first.
    PixelRows rows;
    Picture picture;
    if (const std::optional<PixelRows> view = viewBmp24(byteSpan(file))) {
        rows = *view;
    } else {
        if (const DecodeResult decoded = decodePicture(byteSpan(file), picture, cancel);
            !decoded.ok())
            return sourceFailure(decoded, source);
        file.clear();
        flattenOnWhite(picture);
        rows = rowsOf(picture);
    }
    if (cancelled(cancel))
        return cancelledResult();
    std::vector<std::uint8_t> bytes;
    Error detail;
    if (!encode(rows, bytes, &detail))
        return failure(kConvertTargetUnwritable, detail.code,
                       QStringLiteral("无法生成“%1”：%2").arg(displayName(target), detail.text));
    if (cancelled(cancel))
        return cancelledResult();
    return writeReplacing(target, bytes, cancel);
}

ConvertResult badSetting(const QString& text)
{
    return failure(kConvertBadArguments, ErrorCode::InvalidInput, text);
}

} // namespace

ConvertResult readPictureFile(const QString& path, Picture& picture, CancelFlag cancel)
{
    QByteArray bytes;
    if (ConvertResult r = readSourceFile(path, bytes); !r.ok())
        return r;
    const DecodeResult decoded = decodePicture(byteSpan(bytes), picture, cancel);
    if (!decoded.ok())
        return sourceFailure(decoded, path);
    return {};
}

ConvertResult ConvertToJpg(const QString& source, const QString& target,
                           const JpegSettings& settings, CancelFlag cancel)
{
    if (settings.quality < 1 || settings.quality > 100)
        return badSetting(QStringLiteral("JPG 质量须在 1 到 100 之间。"));
    if (settings.smoothing < 0 || settings.smoothing > 100)
        return badSetting(QStringLiteral("JPG 平滑度须在 0 到 100 之间。"));
    return convertWith(
        source, target,
        [&](const PixelRows& rows, std::vector<std::uint8_t>& out, Error* error) {
            return encodeJpeg(rows, settings, out, error);
        },
        cancel);
}

ConvertResult ConvertToPng(const QString& source, const QString& target, int bitDepth,
                           CancelFlag cancel)
{
    if (bitDepth != 24)
        return badSetting(QStringLiteral("PNG 只能保存为 24 位色。"));
    return convertWith(source, target, encodePng24, cancel);
}

ConvertResult ConvertToBmp(const QString& source, const QString& target, CancelFlag cancel)
{
    return convertWith(
        source, target,
        [](const PixelRows& rows, std::vector<std::uint8_t>& out, Error*) {
            out = encodeBmp24(rows, kBmp72Dpi);
            return true;
        },
        cancel);
}

QString targetExtension(TargetFormat format)
{
    switch (format) {
    case TargetFormat::Png:
        return QStringLiteral("png");
    case TargetFormat::Bmp:
        return QStringLiteral("bmp");
    case TargetFormat::Jpg:
        break;
    }
    return QStringLiteral("jpg");
}

QString withTargetExtension(const QString& name, TargetFormat format)
{
    if (name.isEmpty())
        return name;
    const QString extension = '.' + targetExtension(format);
    if (name.endsWith(extension, Qt::CaseInsensitive))
        return name;
    if (format == TargetFormat::Jpg && name.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
        return name;
    return name + extension;
}

} // namespace orvalo
