// The dialogs of CaptureDevice: the choice of source (with the V4L2
// device's controls), of the device's format, and of the AVI compressor.
// UI thread.
#pragma once

#include "device/sourcelist.h"
#include "device/v4l2device.h"
#include "device/v4l2mode.h"
#include "media/videoencoder.h"

#include <QWidget>

class QDialog;

#include <functional>
#include <optional>

namespace orvalo {

// Each dialog opens on the heap as a child of `parent`, modal to its
// window (QDialog::open), and the call returns it at once. `answered` gets
// the choice, or nothing when cancelled, once the user has answered; the
// dialog then deletes itself. A dialog that goes with its parent answers
// nothing.

// Lets the user pick one of `sources` (1-based `current`); for a V4L2
// device at `devicePath` its controls are shown and applied as they move.
// The choice is the 1-based index.
QDialog* openSourceDialog(QWidget* parent, const QList<SourceSpec>& sources, int current,
                          const QString& devicePath,
                          std::function<void(std::optional<int>)> answered);

// Lets the user pick a pixel format, frame size and rate among `formats`.
QDialog* openFormatDialog(QWidget* parent, const QList<V4l2Format>& formats,
                          const FormatChoice& current,
                          std::function<void(std::optional<FormatChoice>)> answered);

// Lets the user pick a compressor among `codecs`.
QDialog* openCompressionDialog(QWidget* parent, const std::vector<VideoCodecInfo>& codecs,
                               VideoCodecChoice current,
                               std::function<void(std::optional<VideoCodecChoice>)> answered);

} // namespace orvalo
