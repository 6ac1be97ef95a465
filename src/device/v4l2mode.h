// Which mode (pixel format, frame size, frame rate) a V4L2 camera is opened
// in: the best one it offers for the view, unless the user chose one in the
// format dialog; that choice is remembered per camera (its card name and bus
// position, so it follows the camera, not its /dev number) in
// CameraFormats.json beside Config.ini.
#pragma once

#include "core/error.h"
#include "device/sourcelist.h"
#include "device/v4l2device.h"

#include <QString>

#include <optional>

namespace orvalo {

// A camera mode: pixel format, frame size and rate.
struct FormatChoice {
    QString pixelFormat;
    int width = 0;
    int height = 0;
    double rate = 0; // frames per second; 0 = the device's default
};

// The mode among `formats` that suits `goal` best: for `atMost` a size that
// fits first (the smallest of all when none does); then the right size among
// the modes that reach the rate (any mode when none does), then raw pictures
// before MJPEG before other compressed ones (raw costs no decoding, but a
// camera's raw modes are often slow at large sizes: those fall behind on the
// rate), then the highest rate up to 30 per second. Nothing when `formats`
// is empty.
std::optional<FormatChoice> chooseV4l2Mode(const QList<V4l2Format>& formats,
                                           const V4l2ModeGoal& goal);

// The FFmpeg options that open a camera in `choice`.
void addFormatOptions(SourceSpec& source, const FormatChoice& choice);
// Whether the source's options name a mode already.
bool hasFormatOptions(const SourceSpec& source);

// The file of remembered choices for the settings file `settingsPath`.
QString formatMemoryPath(const QString& settingsPath);
// The choice remembered for camera `key` (see SourceSpec::deviceKey), if
// any. Reads the file: not on the UI thread.
std::optional<FormatChoice> rememberedFormat(const QString& memoryPath, const QString& key);
// Remembers `choice` for camera `key`, replacing the file in one step
// (calls are serialised). Disk work: not on the UI thread.
Error rememberFormat(const QString& memoryPath, const QString& key, const FormatChoice& choice);

} // namespace orvalo
