// FFmpeg's libraries, opened when the program first needs them instead of
// when it is started. The program `orvalo` links without them: every FFmpeg
// function it calls is an entry point of its own (src/app/ondemand) that
// opens the libraries on its first call. The main window and the tray need
// none of it, and FFmpeg with its codec libraries (some 180 shared objects)
// was most of the loading at a start. MainWindow opens them on a worker once
// its window is painted, and asks again before it builds a window that uses
// them, so that a failure is shown there rather than met in the middle of a
// call. Programs linked with FFmpeg (the tests, the benches) find the
// libraries already there, and the same calls succeed at once. The sound
// server's library, SQLite, libmdb, libsodium and libcrypto are opened with
// them, last: nothing before the first paint needs them either.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace orvalo {

// Shared libraries opened together by file name (their SONAME), once: the
// first load() opens them, every later call returns its answer. They are
// never closed (their functions may be running until the process ends).
// Any thread; a call made while another thread is opening them waits for it.
class LibrarySet {
public:
    explicit LibrarySet(std::vector<std::string> names);
    LibrarySet(const LibrarySet&) = delete;
    LibrarySet& operator=(const LibrarySet&) = delete;

    bool load();
    // Whether load() has run and succeeded; never waits.
    bool loaded() const { return m_loaded.load(std::memory_order_acquire); }
    // The library's handle for dlsym; null unless loaded().
    void* handle(std::size_t index) const;
    std::size_t size() const { return m_names.size(); }
    // Why load() failed: the dynamic loader's own words (the file and the
    // cause); empty when it succeeded or has not run.
    QString failure() const;

private:
    const std::vector<std::string> m_names;
    std::once_flag m_once;
    // Written once inside m_once, read after m_loaded (release/acquire) or
    // after load() returned.
    std::vector<void*> m_handles;
    QString m_failure;
    std::atomic<bool> m_loaded{false};
};

// FFmpeg's libraries (libavutil, libswscale, libavcodec, ... by the names the
// program was built against), in the order they are opened.
LibrarySet& ffmpegLibraries();
std::vector<std::string> ffmpegLibraryNames();

// The user's words for FFmpeg's libraries failing to open, with the
// loader's reason.
QString ffmpegMissingText(const QString& reason);

} // namespace orvalo
