// The video sources a capture engine can connect to, in list order: V4L2
// capture nodes, then the entries of ORVALO_SOURCES (";"-separated; the
// --source options are folded into it at start-up). At most ten.
//
// Source texts:
//   test:[PATTERN][:KEY=VALUE...]  an FFmpeg lavfi pattern with moving content;
//        PATTERN is testsrc2 (default), testsrc, smptebars, smptehdbars,
//        rgbtestsrc, mandelbrot, life or cellauto; KEY is size (default
//        640x480) or rate (default 30). "test:size=320x240:rate=15".
//   file:PATH                      a video file played in a loop at its own pace
//   rtsp://..., rtsps://...        a network camera over RTSP (TCP)
//   http://..., https://...        a network camera sending MJPEG
// A V4L2 node may also be given by its path ("/dev/video2").
#pragma once

#include "device/v4l2device.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalo {

inline constexpr int kMaxSources = 10;

enum class SourceKind { V4l2, Test, File, Network, Invalid };

struct SourceSpec {
    SourceKind kind = SourceKind::Invalid;
    QString text; // as listed
    QString name; // shown to the user; network addresses without credentials
    // How FFmpeg opens it:
    std::string inputFormat; // "v4l2", "lavfi", "rtsp" or empty to probe
    std::string location;    // device path, filter graph, file path or URL
    std::vector<std::pair<std::string, std::string>> options;
    bool live = true;  // the device paces its frames; else we pace by timestamps
    bool loop = false; // start again at the end instead of reconnecting
    QString error;     // Invalid: why
    // V4L2: the camera's card name and bus position, the same whatever its
    // /dev number (empty when the node could not be asked).
    QString deviceKey;
    // V4L2 without a mode in `options`: the view's wish, and the file of the
    // user's remembered choices (see v4l2mode.h), applied when it opens.
    std::optional<V4l2ModeGoal> modeGoal;
    QString formatMemory;
};

// The source of one text; kind Invalid (with `error`) when it cannot be used.
SourceSpec sourceFromText(const QString& text);
// The V4L2 capture node `path` with its card name and bus position.
SourceSpec v4l2Source(const QString& path, const QString& card, const QString& bus = {});

// All sources, at most ten, in list order. Reads the device nodes and the
// environment on every call. Sources that would share a name (two cameras
// of one model, two test patterns) get " #2", " #3", ... after the first,
// so a user can tell them apart. Any thread.
QList<SourceSpec> listSources();

// What a source is, for a tooltip: its name and its text (network addresses
// without credentials).
QString sourceDescription(const SourceSpec& source);

// `url` without the user name and password it may carry.
QString urlWithoutCredentials(const QString& url);

} // namespace orvalo
