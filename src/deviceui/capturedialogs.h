// The modal dialogs of CaptureDevice: the choice of source (with the V4L2
// device's controls), of the device's format, and of the AVI compressor.
// UI thread.
#pragma once

#include "device/sourcelist.h"
#include "device/v4l2device.h"
#include "device/v4l2mode.h"
#include "media/videoencoder.h"

#include <QWidget>

#include <optional>

namespace orvalo {

// Lets the user pick one of `sources` (1-based `current`); for a V4L2
// device at `devicePath` its controls are shown and applied as they move.
// The chosen 1-based index, or nothing when cancelled.
std::optional<int> runSourceDialog(QWidget* parent, const QList<SourceSpec>& sources, int current,
                                   const QString& devicePath);

// Lets the user pick a pixel format, frame size and rate among `formats`.
std::optional<FormatChoice> runFormatDialog(QWidget* parent, const QList<V4l2Format>& formats,
                                            const FormatChoice& current);

// Lets the user pick a compressor among `codecs`.
std::optional<VideoCodecChoice> runCompressionDialog(QWidget* parent,
                                                     const std::vector<VideoCodecInfo>& codecs,
                                                     VideoCodecChoice current);

} // namespace orvalo
