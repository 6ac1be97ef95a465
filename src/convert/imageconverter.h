// The image converter: one picture file in (BMP, JPEG, GIF, PNG or ICO, told
// by its contents), one JPG, PNG or BMP file out. Each operation answers with
// a result code that callers decide on and a text for the user:
//    1  done
//   -1  the source cannot be opened or read
//   -2  the source is not a picture of a format we read
//   -3  the source is damaged or cut short
//   -4  the target cannot be written
//   -5  the source is a variant of its format that we do not read
//   -6  the source is too large
//   -7  bad arguments (no source or target, a setting out of range)
//   -8  cancelled
// The target is written to a temporary file in its folder and renamed over
// the target at the end, so a failed or cancelled conversion leaves no file
// behind and an existing target untouched.
//
// The operations block while they read, convert and write; they may run on
// any thread and share nothing.
#pragma once

#include "convert/jpegcodec.h"
#include "core/error.h"
#include "media/picture.h"

#include <QString>

#include <atomic>

namespace orvalo {

enum ConvertCode : int {
    kConvertOk = 1,
    kConvertSourceUnreadable = -1,
    kConvertSourceUnknown = -2,
    kConvertSourceDamaged = -3,
    kConvertTargetUnwritable = -4,
    kConvertSourceUnsupported = -5,
    kConvertSourceTooLarge = -6,
    kConvertBadArguments = -7,
    kConvertCancelled = -8,
};

struct ConvertResult {
    int code = kConvertOk;
    Error error; // what went wrong, for the user; none on success

    bool ok() const { return code == kConvertOk; }
};

enum class TargetFormat { Jpg, Png, Bmp };

// Stops a conversion when it turns true: between its steps, and inside the
// decoding of the source (per row or block of rows), so that a large
// picture stops within moments.
using CancelFlag = DecodeCancel;

// JPG: quality 1 to 100, smoothing 0 to 100 (otherwise -7).
ConvertResult ConvertToJpg(const QString& source, const QString& target,
                           const JpegSettings& settings, CancelFlag cancel = nullptr);
// PNG: 24-bit colour, the only bit depth accepted (otherwise -7).
ConvertResult ConvertToPng(const QString& source, const QString& target, int bitDepth = 24,
                           CancelFlag cancel = nullptr);
// BMP: 24-bit, bottom-up.
ConvertResult ConvertToBmp(const QString& source, const QString& target,
                           CancelFlag cancel = nullptr);

// Reads and decodes a picture file (RGB or RGBA); the codes and texts of a
// source that cannot be read are those of the operations above.
ConvertResult readPictureFile(const QString& path, Picture& picture, CancelFlag cancel = nullptr);

// "jpg", "png" or "bmp".
QString targetExtension(TargetFormat format);
// The name with the format's extension appended, unless it ends with it
// already (case ignored; ".jpeg" counts for JPG).
QString withTargetExtension(const QString& name, TargetFormat format);

} // namespace orvalo
