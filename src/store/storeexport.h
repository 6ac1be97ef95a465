// Exporting a frame store (ours or one in the Jet format) to an ordinary
// video file: Matroska (.mkv), MP4 (.mp4) or AVI (.avi), chosen by the
// output's extension.
//
// The records' times become the pictures' timestamps, so gaps in a
// recording stay gaps in the video. H.264 records are copied as they are;
// a store of Windows Media Video 9 (or one whose picture size changes on the
// way) is decoded and encoded again with H.264. Damaged records are left out
// and counted. The video is written to a temporary file beside the output
// and takes the output's name only when it is complete, so a failed or
// cancelled export leaves no half-written file and replaces nothing; the
// video gets the user's usual mode for new files (newfile.h).
#pragma once

#include "core/error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orvalo {

enum class ExportFailure {
    None,
    BadStore,   // the store cannot be opened, or holds no record
    BadOutput,  // unknown extension, existing file, folder that cannot be written
    NoPictures, // not one record could be exported
    Failed,     // encoding or writing failed on the way
    Cancelled,
};

struct ExportOptions {
    // Replace an existing output file (the user has agreed to it). Without
    // it a file that appears at the output's place while the export runs is
    // kept too, and the export fails.
    bool overwrite = false;
    // Called on the exporting thread after each record: records handled so
    // far and in all. May restart from 0 once when the export switches to
    // encoding the pictures again.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    // Set by another thread to stop the export; checked before each record.
    const std::atomic<bool>* cancel = nullptr;
};

struct ExportResult {
    ExportFailure failure = ExportFailure::None;
    Error error;              // what went wrong, when failure is not None
    std::int64_t written = 0; // pictures in the video
    std::int64_t skipped = 0; // damaged records left out
    bool reencoded = false;   // the pictures were encoded again (not copied)
    bool ok() const { return failure == ExportFailure::None; }
};

// The container of an output path by its extension ("matroska", "mp4",
// "avi"); empty for any other extension.
std::string exportContainerFor(const std::string& outPath);

// Exports the store at `storePath` to `outPath`. Runs on the calling thread
// for as long as the export takes; call it off the UI thread.
ExportResult exportFrameStore(const std::string& storePath, const std::string& outPath,
                              const ExportOptions& options = {});

} // namespace orvalo
