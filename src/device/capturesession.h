// The capture pipeline of one CaptureEngine: one source, one capture thread.
//
// The thread owns the FFmpeg source (SourceReader) and loops: connect, read
// and decode pictures, hand them on, and when the source fails, stalls or
// ends, say so in LastError and connect again after a pause. Files and test
// patterns are paced by their timestamps; cameras pace themselves. Every
// blocking FFmpeg call is bounded by an interrupt callback that also watches
// the stop flag, so stopping never waits on a device for more than a moment.
//
// The decoder's picture goes where it is needed in as few steps as possible:
//  - the preview: at most one picture per preview period is scaled, in one
//    step from the decoder's format, to the size the view shows it at
//    (Qt's RGB32) and published as "the newest preview" (a shared pointer
//    replaced under a mutex). The UI timer takes whatever is newest and
//    draws it as it is; older pictures are dropped, so nothing queues up
//    behind a slow window. A view that is not shown gets none.
//  - a running capture: time since its start is cut into slots of one frame
//    period; the first picture in each new slot is written to the AVI file
//    (as picture number = slot, in the decoder's own 4:2:0 / 4:2:2 form, so
//    no colour round trip) and given to the FrameArrived handler, on this
//    thread, as an ArrivedFrame whose BMP bytes are made only if the handler
//    asks for them. A slot without a picture leaves a gap, so the file
//    keeps real time.
//  - photos: the newest full-size picture is kept (a reference, not a copy)
//    and turned into a BMP only when a photo is taken.
// Pictures that are only previewed in a small pane are decoded at a fraction
// of their size where the source allows it (MJPEG: SourceReader's reduced
// decoding); a picture due for the capture, and one at least every
// kFullRefresh for photos, is decoded at full size.
// The capture state (setup, AVI recorder, slot) lives under m_captureMutex,
// held by the capture thread while it writes one picture. Ending a capture
// takes the recorder out under the same mutex and hands it, unfinished, to
// whoever ended it: the engine (endCapture) or the owner's ended-handler (a
// capture that ends by itself). Finishing a file is disk work; the owner
// does it on a background thread, never on the UI or the capture thread.
#pragma once

#include "core/error.h"
#include "device/avirecorder.h"
#include "device/sourcelist.h"
#include "device/sourcereader.h"
#include "media/ffmpeg.h"
#include "media/pictureconvert.h"

#include <QByteArray>
#include <QImage>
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

// One picture handed to FrameArrived. Its BMP file image (54 bytes of
// headers, bottom-up BGR24 rows) is made the first time it is asked for.
// Capture thread; valid until the handler returns.
class ArrivedFrame {
public:
    ArrivedFrame(const AVFrame* picture, PictureScaler& bmpScaler)
        : m_picture(picture), m_scaler(bmpScaler)
    {}
    ArrivedFrame(const ArrivedFrame&) = delete;
    ArrivedFrame& operator=(const ArrivedFrame&) = delete;

    // The decoder's picture, full size, in its own pixel format.
    const AVFrame* picture() const { return m_picture; }
    int width() const { return m_picture->width; }
    int height() const { return m_picture->height; }
    std::span<const std::uint8_t> bmp() const;

private:
    const AVFrame* m_picture;
    PictureScaler& m_scaler;
    mutable std::vector<std::uint8_t> m_bmp;
};

// What the preview shows: the picture scaled to the size the view draws
// it at. Immutable once published.
struct PreviewPicture {
    QImage image;                 // RGB32, the requested size
    QSize source;                 // the picture's own size
    bool fromFullPicture = false; // made from a picture decoded in full
};

// Camera failures the user can act on, as LastError says them: the camera
// is held by another program (ErrorCode::Busy), or it was pulled out
// (ErrorCode::NotFound). Both clear by themselves once the camera is free or
// back: the session keeps trying.
inline constexpr char kCameraBusyText[] = "摄像头正被其他程序使用，请关闭该程序后重试";
inline constexpr char kCameraUnpluggedText[] = "摄像头已断开";

// The failure of a V4L2 camera whose FFmpeg code `ffmpegCode` says it is
// busy (EBUSY, at open or when it starts streaming) or gone (ENODEV, ENXIO
// on an open camera; ENOENT when its node has left /dev); no failure for
// any other code or source.
Error cameraFailure(const SourceSpec& source, int ffmpegCode);

struct CaptureSetup {
    int periodMs = 66;     // one frame per period
    int timeLimitSec = -1; // -1: none
    bool stopOnLeftClick = false;
    bool stopOnRightClick = false;
};

class CaptureSession {
public:
    enum class State { Connecting, Running, Failed };
    // Called on the capture thread with each captured frame, valid until it
    // returns.
    using FrameHandler = std::function<void(const ArrivedFrame& frame)>;
    // Asked on the capture thread whether the FrameArrived handler would
    // take a frame now; while it says no and no file is written, pictures
    // are decoded only at preview size.
    using FrameWanted = std::function<bool()>;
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
    // The node the session reads now: a camera that came back under another
    // /dev number is followed there by its name and bus position (its
    // deviceKey). Any thread.
    QString currentNode() const;
    State state() const { return m_state.load(); }
    // The size of the latest full picture (empty before the first). Any thread.
    QSize frameSize() const;
    // The newest published preview, or null. Any thread.
    std::shared_ptr<const PreviewPicture> newestPreview() const;
    // The BMP file image of the newest full-size picture (at most
    // kFullRefresh old while the source runs); empty before the first. Any
    // thread (the conversion runs on the caller's).
    std::vector<std::uint8_t> newestBmp() const;
    // A new reference to the newest full-size picture, or null. Any thread.
    AvFramePtr newestPicture() const;
    // Publishes a preview about every `ms` milliseconds; 0 slows to two a
    // second. Any thread.
    void setPreviewPeriod(int ms) { m_previewPeriodMs.store(ms); }
    // The size previews are made at; empty: none are made (the view is
    // not shown). Any thread.
    void setPreviewSize(const QSize& size);
    // While on, previews are made only from pictures decoded in full anyway
    // (for the capture, or the newest full-size picture), never from one
    // decoded for the preview alone, as long as those come at least every
    // other preview period. For a view nobody sees but a watcher reads now
    // and then (a minimised surveillance window). Any thread.
    void setPreviewsFromFullPictures(bool on) { m_previewsFromFull.store(on); }

    // The camera's own pictures, for a watcher that passes them on as they
    // came (the remote view). Any thread.
    // Whether the source sends its pictures as JPEG (known once it opened).
    bool sendsJpeg() const { return m_sendsJpeg.load(); }
    // The newest of the camera's JPEG pictures, byte for byte as it came;
    // null before the first or when the source sends none. Asking keeps
    // them coming: while somebody asked within the last kJpegWatch, the
    // capture thread copies one out at most every `periodMs`; with nobody
    // asking it copies none.
    std::shared_ptr<const QByteArray> newestCameraJpeg(int periodMs) const;
    static constexpr std::chrono::milliseconds kJpegWatch{1000};

    // Replaces the FrameArrived handler; a call already running finishes with
    // the old one. Any thread.
    void setFrameHandler(FrameHandler handler);
    // Replaces the FrameWanted question (empty: every capture slot is
    // wanted). Any thread.
    void setFrameWanted(FrameWanted wanted);

    // Starts a capture (ending any running one first). `recorder` may be
    // null for a capture without a file. UI thread.
    void beginCapture(const CaptureSetup& setup, std::unique_ptr<AviRecorder> recorder);
    // Ends the capture and hands out its recorder, not yet finished (null
    // when there was none). UI thread.
    std::unique_ptr<AviRecorder> endCapture();
    // The running capture goes on into `next` from the next picture on: the
    // slots start again from now, so the new file begins within one frame
    // period of the old one's last picture. Hands out the old recorder, not
    // yet finished; when nothing captures, `next` comes back untouched and
    // `*switched` is false. UI thread.
    std::unique_ptr<AviRecorder> switchRecorder(std::unique_ptr<AviRecorder> next, bool* switched);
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
    static SourceSpec withMode(const SourceSpec& source);
    void followCamera(SourceSpec& source);
    bool pump(SourceReader& reader, Error* error);
    bool pace(std::int64_t timeUs);
    bool fullPictureNeeded(Clock::time_point now);
    SourceReader::PictureUse pictureUse(Clock::time_point now);
    bool previewDue(Clock::time_point now, bool fullSize = false) const;
    std::chrono::milliseconds publishPeriod() const;
    bool slotWanted();
    void chooseReduction(SourceReader& reader);
    void deliver(const AVFrame* picture, bool fullSize);
    AvFramePtr keptPicture(const AVFrame* picture) const;
    void publishPreview(const AVFrame* picture, const QSize& source, bool fullSize);
    void writeSlot(const AVFrame* picture, std::int64_t slot);
    std::int64_t dueSlot(Clock::time_point now) const;
    void checkTimeLimit();
    void endFromCaptureThread(const Error& reason);
    bool sleepUntil(Clock::time_point until);
    void fail(const QString& text, const Error& why, int ffmpegCode);
    void tapJpeg(const AVPacket& packet);

    const SourceSpec m_source;
    const std::shared_ptr<SharedError> m_lastError;
    mutable std::mutex m_nodeMutex;
    QString m_currentNode; // m_nodeMutex; capture thread writes, any reads
    const EndedHandler m_ended;

    std::atomic<bool> m_stop{false};               // UI sets, capture thread reads
    std::atomic<State> m_state{State::Connecting}; // capture thread writes, UI reads
    std::atomic<int> m_previewPeriodMs{0};         // UI writes, capture thread reads
    std::atomic<bool> m_previewsFromFull{false};   // UI writes, capture thread reads
    std::atomic<bool> m_sendsJpeg{false};          // capture thread writes, any reads
    // Steady milliseconds of the last newestCameraJpeg and its period; any
    // thread writes, the capture thread reads.
    mutable std::atomic<std::int64_t> m_jpegAskedMs{0};
    mutable std::atomic<int> m_jpegPeriodMs{0};
    std::mutex m_wakeMutex; // with m_wake: interruptible sleeps
    std::condition_variable m_wake;

    mutable std::mutex m_frameMutex;
    std::shared_ptr<const PreviewPicture>
        m_newest;            // m_frameMutex; capture thread writes, any reads
    AvFramePtr m_newestFull; // m_frameMutex; capture thread writes, any reads
    QSize m_size;            // m_frameMutex; capture thread writes, any reads
    QSize m_previewSize;     // m_frameMutex; UI writes, capture thread reads
    std::shared_ptr<const QByteArray> m_newestJpeg; // m_frameMutex; capture thread writes

    mutable std::mutex m_captureMutex;
    Capture m_capture; // m_captureMutex; UI begins/ends, capture thread writes

    std::mutex m_handlerMutex;
    std::shared_ptr<const FrameHandler> m_handler; // m_handlerMutex; UI sets, capture thread calls
    std::shared_ptr<const FrameWanted> m_wanted;   // m_handlerMutex; likewise

    // Capture thread only.
    // Preview scalers for full and reduced pictures: one cached context each,
    // so pictures of both sizes in turn never set a scaler up afresh.
    PictureScaler m_previewScaler;
    PictureScaler m_reducedPreviewScaler;
    PictureScaler m_bmpScaler; // for ArrivedFrame
    Clock::time_point m_lastPublish;
    Clock::time_point m_lastFull;
    Clock::time_point m_lastJpeg;
    bool m_paceValid = false;
    Clock::time_point m_paceBase;
    std::int64_t m_lastPictureUs = 0;

    std::thread m_thread; // last: starts after everything above exists
};

} // namespace orvalo
