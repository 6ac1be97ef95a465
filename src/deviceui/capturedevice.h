// CaptureDevice: the control that shows a live video source, records it to
// AVI, delivers its frames and compresses them into frame records. Every
// camera view of the capture and surveillance windows is one of these. It is
// a thin control over three parts: the capture engine (device/captureengine.h:
// the source, its capture thread, the AVI files), the camera view that draws
// the previews (cameraview.h), and the frame compressor of the frame stores.
// The device dialogs are opened from here. UI thread, except CompressFrame,
// which may run on any thread.
//
// Files are created and finished on background threads: StartCapture with a
// file returns at once and captureStarted tells how it went; StopCapture
// returns at once and fileFinished tells when the file is whole. A capture
// that ends by itself says so with captureEnded. The picture keeps its
// aspect ratio; when the source fails, the reason is drawn over it while the
// engine keeps reconnecting.
#pragma once

#include "core/error.h"
#include "device/captureengine.h"
#include "deviceui/capturedialogs.h"
#include "store/framecodec.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace orvalo {

class CameraView;

// What a device dialog came to.
enum class DialogResult {
    Refused,   // the device has no such dialog or is not open: nothing opened
    Opened,    // the dialog is open; its answer follows
    Cancelled, // the user closed it without a choice
    Accepted,  // the choice is in effect
};

class CaptureDevice : public QWidget {
    Q_OBJECT
public:
    // Called on the capture thread with each captured frame, valid until the
    // handler returns; its BMP bytes (14-byte file header, 40-byte
    // BITMAPINFOHEADER, bottom-up BGR24 rows) are made only when asked for.
    using FrameHandler = CaptureSession::FrameHandler;
    // A handler that takes the BMP bytes themselves.
    using BmpHandler = std::function<void(std::span<const std::uint8_t> bmp)>;

    using SourceState = CaptureEngine::SourceState;
    enum class CompressorState { Unknown, Ready, Failed };

    // LastError when the compressor of compressed frame records cannot open.
    static const QString kCodecInitFailed;

    explicit CaptureDevice(QWidget* parent = nullptr);
    // Ends a running capture; its file is finished in the background.
    ~CaptureDevice() override;

    // Number of sources (at most ten).
    int DeviceCount() const { return m_engine.deviceCount(); }
    // The connected source, 1-based; 0 when none.
    int DeviceIndex() const { return m_engine.deviceIndex(); }
    // Disconnects, then connects source `index` (1-based) in the background.
    // A running capture ends (its file is finished in the background). The
    // frame compressor is tried in the background (compressorChecked).
    void SetDeviceIndex(int index);
    QString DeviceName() const { return m_engine.deviceName(); }
    // The connected source's text (a device path, "test:...", an address);
    // empty when none. It stays the same when the list of sources changes.
    QString SourceText() const { return m_engine.sourceText(); }
    QString LastError() const { return lastFailure().text; }
    Error lastFailure() const { return m_engine.lastFailure(); }
    SourceState sourceState() const { return m_engine.sourceState(); }
    CompressorState compressorState() const { return m_compressorState; }
    // What the control draws over its picture now: no source at all, a
    // failing source and why (a camera in use by another program or pulled
    // out says so on its own), "connecting" before the first picture; empty
    // while the picture runs.
    QString statusText() const;

    // Preview on or off; `periodMs` is the preview period (-1 keeps it).
    // False (with LastError) when nothing is connected or the source failed.
    bool SetPreview(bool on, int periodMs = -1);
    // The dialogs, opened over this control's window; each returns at
    // once: Refused (nothing opens, LastError may say why) or Opened. Once
    // the user has answered, a new source or format reconnects the device
    // (see SetDeviceIndex) and emits sourceChanged, and then `answered`
    // gets Cancelled or Accepted. A dialog that goes with the control
    // answers nothing.
    using DialogAnswer = std::function<void(DialogResult)>;
    DialogResult ShowSourceDialog(DialogAnswer answered = {});
    DialogResult ShowFormatDialog(DialogAnswer answered = {});
    DialogResult ShowCompressionDialog(DialogAnswer answered = {});

    // Starts a capture: one frame per `framePeriodMs`, to the AVI file
    // `fileName` through the chosen compressor, or with an empty name only to
    // the FrameArrived handler. Restarts the frame compressor. Unless
    // `keepSetup`, the period, the flags and the time limit (seconds, -1
    // none) replace the current setup. True when the start is under way:
    // captureStarted follows. False with LastError when it cannot begin
    // (nothing connected, the source not delivering, a start under way, or
    // the user said no to the question).
    bool StartCapture(bool keepSetup, const QString& fileName, int framePeriodMs, bool confirm,
                      bool stopOnLeftClick, bool stopOnRightClick, int timeLimitSec);
    // A running capture goes on into the new file `fileName` without a gap:
    // the file is created in the background while the current one goes on
    // recording, the first picture after the switch goes to the new file
    // (within one frame period of the old file's last one), and the old file
    // is finished in the background afterwards (fileFinished). So the next
    // file of a chain exists before the previous one is finished.
    // captureStarted tells how the new file's start went. Without a running
    // capture it is StartCapture with the current setup.
    bool ContinueCapture(const QString& fileName);
    // Ends the capture (or the start under way) at once; its file is
    // finished in the background and fileFinished follows (a file that got
    // no picture is removed). True also when nothing was capturing.
    bool StopCapture();
    // A capture runs or its start is under way.
    bool isCapturing() const;
    // Writes the current frame as a 24-bit BMP file; false with LastError.
    bool SaveFrame(const QString& path);
    // The FrameArrived handler (empty to remove). See FrameHandler.
    void setFrameArrived(FrameHandler handler);
    // Whether the FrameArrived handler would take a frame now (capture
    // thread): frames it would drop are then decoded only at preview size.
    void setFrameWanted(CaptureSession::FrameWanted wanted);
    void setFrameArrived(BmpHandler handler);
    // Keeps the preview going while the window is minimised or not shown
    // (something watches what the control shows: the motion check). Off, a
    // control makes preview pictures only while its window is on screen; a
    // control hidden in its window never does.
    void setPreviewWhenMinimized(bool on);

    // The compressed frame record of a FrameArrived picture, the next of one
    // sequence; empty (with LastError) on failure. Any thread; calls are
    // serialised.
    QByteArray CompressFrame(std::span<const std::uint8_t> bmp);
    QByteArray CompressFrame(const QByteArray& bmp);
    // The same straight from the decoder's picture (no BGR round trip).
    QByteArray CompressFrame(const ArrivedFrame& frame);
    // The next CompressFrame starts a new sequence: its record is a key
    // frame. Any thread; serialised with CompressFrame.
    void RestartCompression();

    // The mode a camera opens in unless the user chose one (see v4l2mode.h):
    // by default the size nearest 640 × 480 at 15 per second or more. Takes
    // effect at the next connection.
    void setModeGoal(const V4l2ModeGoal& goal) { m_engine.setModeGoal(goal); }

    VideoCodecChoice aviCompressor() const { return m_engine.aviCompressor(); }
    void setAviCompressor(VideoCodecChoice codec) { m_engine.setAviCompressor(codec); }

    // The source behind the control, for a watcher of its pictures.
    const CaptureEngine& engine() const { return m_engine; }

    // Where the shown picture lies inside the control for a picture of
    // `picture` size: as large as fits with its aspect ratio, centred.
    static QRect pictureRect(const QSize& control, const QSize& picture);

signals:
    // The start of StartCapture is over: the capture runs (no error) or
    // nothing records (the error says why). `path` is empty without a file.
    void captureStarted(const QString& path, const orvalo::Error& error);
    // A capture ended by itself (time limit: no error; write failure, full
    // disk: the error), after its file was finished.
    void captureEnded(const orvalo::Error& error);
    // A file of this control is whole (or could not be finished: the error).
    void fileFinished(const QString& path, const orvalo::Error& error);
    // The source connects, runs or failed (see sourceState, LastError).
    void sourceStateChanged();
    // A dialog connected another source or format; `wasCapturing`: a capture
    // ran and has ended (its file is being finished).
    void sourceChanged(bool wasCapturing);
    // The frame compressor was tried after SetDeviceIndex.
    void compressorChecked(bool ready);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QByteArray compressed(const std::vector<std::uint8_t>& record, const Error& error);
    void checkCompressor();
    void onSourceReplaced();
    void showStatus();

    CaptureEngine m_engine;
    CameraView* m_view; // child, filling the control
    CompressorState m_compressorState = CompressorState::Unknown;
    int m_compressorCheck = 0; // the check whose answer counts

    std::mutex m_compressorMutex;
    FrameCompressor m_compressor; // m_compressorMutex; UI thread and capture thread
};

} // namespace orvalo
