// CaptureEngine: one video source behind a camera view, without any window.
// It connects the source (a capture session on its own thread, see
// capturesession.h), keeps its state and failures, makes the previews the
// view asks for, and runs captures: an AVI file created, switched and
// finished on background threads (core/background.h), or frames only for a
// handler. The windows reach it through CaptureDevice (deviceui), which adds
// the view, the dialogs and the frame compressor.
//
// UI thread, except where a comment says otherwise. StartCapture-style calls
// return at once; captureStarted tells how the start went, fileFinished when
// a file is whole, captureEnded when a capture ended by itself.
#pragma once

#include "core/error.h"
#include "device/capturesession.h"
#include "device/v4l2mode.h"
#include "media/videoencoder.h"

#include <QMap>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

namespace orvalo {

class CaptureEngine : public QObject {
    Q_OBJECT
public:
    // Missing: a source was asked for and this machine has none at all.
    enum class SourceState { None, Missing, Connecting, Running, Failed };

    // The failure when there is no video source at all, and how to add one.
    static const QString kNoDevice;

    explicit CaptureEngine(QObject* parent = nullptr);
    // Ends a running capture; its file is finished in the background.
    ~CaptureEngine() override;

    // Number of sources (at most ten).
    int deviceCount() const;
    // The connected source, 1-based; 0 when none.
    int deviceIndex() const { return m_index; }
    // Disconnects, then connects source `index` (1-based) in the background.
    // A running capture ends (its file is finished in the background). False
    // (with the failure) when there is no such source.
    bool connectSource(int index);
    // Connects the connected source again (a new format).
    void reconnect() { connectSource(m_index); }
    // Ends a running capture (its file is finished in the background) and
    // stops the capture thread: no frame handler runs after this.
    void disconnectSource();
    // The connected source as listed, with the format chosen for it.
    const SourceSpec& source() const { return m_source; }
    QString deviceName() const { return m_index > 0 ? m_source.name : QString(); }
    QString sourceText() const { return m_index > 0 ? m_source.text : QString(); }

    Error lastFailure() const { return m_lastError->get(); }
    void setFailure(const Error& error) { m_lastError->set(error); }
    SourceState sourceState() const;
    // True when a source is connected; otherwise false with the failure.
    bool requireSession();

    // Preview on or off; `periodMs` is the preview period (-1 keeps it).
    // False (with the failure) when nothing is connected or the source
    // failed.
    bool setPreview(bool on, int periodMs = -1);
    bool previewOn() const { return m_previewOn; }
    int previewPeriodMs() const { return m_previewPeriodMs; }
    // The preview period of a view on screen or not (a minimised window's
    // watched view: two pictures a second serve the motion check, which
    // looks once a second).
    int previewPeriodMs(bool onScreen) const;
    // Where previews go: pictures fitted into `viewSize`; none when it is
    // empty (nobody sees them). Off screen (a minimised window whose view is
    // still watched) they come at previewPeriodMs(false).
    void setPreviewTarget(const QSize& viewSize, bool onScreen);
    // The newest preview picture (null when none yet).
    std::shared_ptr<const PreviewPicture> newestPreview() const;
    // The source's picture size; empty before its first picture.
    QSize frameSize() const;
    // For a watcher of the pictures the source delivers anyway (the remote
    // view): the newest full-size decoded picture (a reference, null when
    // none), and the camera's own JPEG pictures (see CaptureSession).
    AvFramePtr newestPicture() const;
    bool sendsJpeg() const;
    std::shared_ptr<const QByteArray> newestCameraJpeg(int periodMs) const;

    // The setup of the next capture: frame period, click stops, time limit;
    // with `confirm` the user is asked before each start.
    void setCaptureSetup(const CaptureSetup& setup, bool confirm);
    const CaptureSetup& captureSetup() const { return m_setup; }
    // Starts a capture to the AVI file `fileName` through the chosen
    // compressor, or with an empty name only to the frame handler. When the
    // setup asks for it, `confirmed` asks the user first. True when the
    // start is under way: captureStarted follows. False with the failure
    // when it cannot begin (nothing connected, the source not delivering, a
    // start under way, or the user said no).
    bool startCapture(const QString& fileName, const std::function<bool()>& confirmed);
    // Whether continueCapture can go on from a running capture (otherwise it
    // is a new start).
    bool canContinue(const QString& fileName) const;
    // A running capture goes on into `fileName` without a gap: the file is
    // created in the background, the first picture after the switch goes to
    // it and the old file is finished afterwards (fileFinished).
    void continueCapture(const QString& fileName);
    // Ends the capture (or the start under way); its file is finished in
    // the background and fileFinished follows.
    void stopCapture() { endRunningCapture(); }
    // Ends a running capture as if it had ended by itself (the user's click
    // on the picture): captureEnded follows, without an error. False when
    // no capture runs (a start under way is left alone).
    bool endCaptureByUser();
    // A capture runs or its start is under way.
    bool isCapturing() const;
    // Writes the current frame as a 24-bit BMP file; false with the failure.
    bool saveFrame(const QString& path);

    // Called on the capture thread with each captured frame.
    void setFrameHandler(CaptureSession::FrameHandler handler);
    // Whether the frame handler would take a frame now (capture thread).
    void setFrameWanted(CaptureSession::FrameWanted wanted);

    // The mode a camera opens in unless the user chose one (v4l2mode.h).
    // Takes effect at the next connection.
    void setModeGoal(const V4l2ModeGoal& goal) { m_modeGoal = goal; }
    // The format chosen for the connected camera (empty when none chosen).
    FormatChoice formatChoice() const;
    // Uses `choice` for the connected camera from now on, remembers it for
    // the next start of the program (in the background) and, with
    // `reconnect` (the camera runs in another mode), connects again. False
    // when it is the choice made already (nothing changes).
    bool setFormatChoice(const FormatChoice& choice, bool reconnect = true);

    VideoCodecChoice aviCompressor() const { return m_aviCodec; }
    void setAviCompressor(VideoCodecChoice codec) { m_aviCodec = codec; }

signals:
    // The start of startCapture is over: the capture runs (no error) or
    // nothing records (the error says why). `path` is empty without a file.
    void captureStarted(const QString& path, const orvalo::Error& error);
    // A capture ended by itself (time limit: no error; write failure, full
    // disk: the error), after its file was finished.
    void captureEnded(const orvalo::Error& error);
    // A file is whole (or could not be finished: the error).
    void fileFinished(const QString& path, const orvalo::Error& error);
    // The source connects, runs or failed (see sourceState, lastFailure).
    void sourceStateChanged();
    // Another source (or none) is connected now: what was shown or
    // compressed of the old one is stale.
    void sourceReplaced();
    // A capture is about to begin: its frames start a new sequence.
    void captureBeginning();

private:
    bool endRunningCapture(); // true when a capture ran
    void statusTick();
    void createFileInBackground(const QString& fileName, const QSize& size, bool continuing);
    void finishInBackground(std::shared_ptr<AviRecorder> recorder, bool endedByItself,
                            const Error& reason);
    SourceSpec withFormatChoice(SourceSpec source) const;
    static QString formatKey(const SourceSpec& source);

    const std::shared_ptr<SharedError> m_lastError = std::make_shared<SharedError>();
    std::unique_ptr<CaptureSession> m_session;
    int m_index = 0;
    bool m_missing = false; // connectSource found no source at all
    SourceSpec m_source;
    QMap<QString, FormatChoice> m_formats; // chosen V4L2 formats by formatKey()
    V4l2ModeGoal m_modeGoal;
    VideoCodecChoice m_aviCodec = VideoCodecChoice::H264;
    CaptureSetup m_setup;
    bool m_confirm = false;
    bool m_previewOn = false;
    int m_previewPeriodMs = 66;
    QTimer m_statusTimer;
    SourceState m_reportedState = SourceState::None;
    QString m_reportedError; // the failure as last reported with a failed state
    CaptureSession::FrameHandler m_handler;
    CaptureSession::FrameWanted m_wanted;

    // A start with a file under way: its generation (a stop or a new source
    // makes its answer stale).
    bool m_startPending = false;
    int m_startGeneration = 0;
};

} // namespace orvalo
