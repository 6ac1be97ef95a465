// The capture pipeline of one CaptureDevice: one source, one capture thread.
//
// The thread owns the FFmpeg source (SourceReader) and loops: connect, read
// and decode pictures, hand them on, and when the source fails, stalls or
// ends, say so in LastError and connect again after a pause. Files and test
// patterns are paced by their timestamps; cameras pace themselves. Every
// blocking FFmpeg call is bounded by an interrupt callback that also watches
// the stop flag, so stopping never waits on a device for more than a moment.
//
// A decoded picture is converted to a bottom-up BGR24 BMP image only when
// someone wants it:
//  - the preview: at most one picture per preview period is published as
//    "the newest frame" (a shared pointer replaced under a mutex). The UI
//    timer takes whatever is newest; older pictures are simply dropped, so
//    nothing queues up behind a slow window.
//  - a running capture: time since its start is cut into slots of one frame
//    period; the first picture in each new slot is written to the AVI file
//    (as picture number = slot) and given to the FrameArrived handler, on
//    this thread. A slot without a picture leaves a gap, so the file keeps
//    real time.
// The capture state (setup, AVI recorder, slot) lives under m_captureMutex,
// held by the capture thread while it writes one picture. Ending a capture
// takes the recorder out under the same mutex and hands it, unfinished, to
// whoever ended it: the UI (endCapture) or the owner's ended-handler (a
// capture that ends by itself). Finishing a file is disk work; the owner
// does it on a background thread, never on the UI or the capture thread.
#pragma once

#include "device/avirecorder.h"
#include "device/sourcelist.h"
#include "device/sourcereader.h"
#include "core/error.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace orvalo {

// The last failure of a device, written and read by any thread (LastError).
class SharedError {
public:
    void set(Error error)
    {
        std::scoped_lock lock(m_mutex);
        m_error = std::move(error);
    }
    void clear() { set({}); }
    Error get() const
    {
        std::scoped_lock lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    Error m_error; // guarded by m_mutex
};

// One picture as a BMP file image (54 bytes of headers, bottom-up rows).
// Immutable once published.
struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bmp;
    BgrView view() const;
};

struct CaptureSetup {
    int periodMs = 66;     // one frame per period
    int timeLimitSec = -1; // -1: none
    bool stopOnLeftClick = false;
    bool stopOnRightClick = false;
};

class CaptureSession {
public:
    enum class State { Connecting, Running, Failed };
    // Called on the capture thread with each captured frame's BMP bytes,
    // valid until it returns.
    using FrameHandler = std::function<void(std::span<const std::uint8_t> bmp)>;
    // Called on the capture thread when a capture ends by itself (time
    // limit, write failure, disk full) with the reason (none for the time
    // limit) and its recorder, not yet finished (null without a file).
    using EndedHandler =
        std::function<void(const Error& error, std::unique_ptr<AviRecorder> recorder)>;

    CaptureSession(SourceSpec source, std::shared_ptr<SharedError> lastError, EndedHandler ended);
    // Stops the capture thread; a recorder still inside is finished here.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const SourceSpec& source() const { return m_source; }
    State state() const { return m_state.load(); }
    // The size of the latest picture (empty before the first). Any thread.
    QSize frameSize() const;
    // The newest published picture, or null. Any thread.
    std::shared_ptr<const CapturedFrame> newestFrame() const;
    // Publishes a picture about every `ms` milliseconds; 0 slows to two a
    // second (kept for SaveFrame). Any thread.
    void setPreviewPeriod(int ms) { m_previewPeriodMs.store(ms); }

    // Replaces the FrameArrived handler; a call already running finishes with
    // the old one. Any thread.
    void setFrameHandler(FrameHandler handler);

    // Starts a capture (ending any running one first). `recorder` may be
    // null for a capture without a file. UI thread.
    void beginCapture(const CaptureSetup& setup, std::unique_ptr<AviRecorder> recorder);
    // Ends the capture and hands out its recorder, not yet finished (null
    // when there was none). UI thread.
    std::unique_ptr<AviRecorder> endCapture();
    bool isCapturing() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Capture {
        bool active = false;
        CaptureSetup setup;
        Clock::time_point start;
        std::int64_t lastSlot = -1;
        std::unique_ptr<AviRecorder> recorder;
    };

    void run();
    bool pump(SourceReader& reader, std::string* error);
    bool pace(std::int64_t timeUs);
    void deliver(const AVFrame* picture);
    std::shared_ptr<CapturedFrame> convert(const AVFrame* picture);
    void writeSlot(const CapturedFrame& frame, std::int64_t slot);
    void checkTimeLimit();
    void endFromCaptureThread(const Error& reason);
    bool sleepUntil(Clock::time_point until);
    void fail(const QString& text, const std::string& why);

    const SourceSpec m_source;
    const std::shared_ptr<SharedError> m_lastError;
    const EndedHandler m_ended;

    std::atomic<bool> m_stop{false};               // UI sets, capture thread reads
    std::atomic<State> m_state{State::Connecting}; // capture thread writes, UI reads
    std::atomic<int> m_previewPeriodMs{0};         // UI writes, capture thread reads
    std::mutex m_wakeMutex;                        // with m_wake: interruptible sleeps
    std::condition_variable m_wake;

    mutable std::mutex m_frameMutex;
    std::shared_ptr<const CapturedFrame> m_newest; // m_frameMutex; capture thread writes, any reads
    QSize m_size;                                  // m_frameMutex; capture thread writes, any reads

    mutable std::mutex m_captureMutex;
    Capture m_capture; // m_captureMutex; UI begins/ends, capture thread writes

    std::mutex m_handlerMutex;
    std::shared_ptr<const FrameHandler> m_handler; // m_handlerMutex; UI sets, capture thread calls

    // Capture thread only.
    SwsContextPtr m_sws;
    Clock::time_point m_lastPublish;
    bool m_paceValid = false;
    Clock::time_point m_paceBase;
    std::int64_t m_lastPictureUs = 0;

    std::thread m_thread; // last: starts after everything above exists
};

} // namespace orvalo
