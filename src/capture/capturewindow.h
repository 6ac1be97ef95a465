// CaptureWindow: the one-camera window. A live preview of the first video
// source, photos (delay with countdown, burst, shutter sound, a thumbnail
// strip) and AVI recordings (elapsed time, time limit, continuous chains).
//
// Opening the device ("打开") is a sequence of steps on the UI thread, each
// started from the event loop when the one before has ended: the source
// list read in the background, a retry period, V1's compressorChecked
// (m_opening says where it stands). Nothing waits in between, and a window
// that goes drops whatever is still under way.
//
// Nothing waits inside a handler either: a photo countdown, the pause
// between the photos of a burst and the retries of a recording's start are
// timers whose steps run from the event loop, and the dialogs and questions
// open on the heap (QDialog::open) and answer through a callback. Closing
// the window stops the timers; a dialog still open goes with the window and
// answers nothing, and an answer that comes while it closes is dropped.
//
// Recording. Files are created and finished by V1 in the background; the
// window follows V1's signals: captureStarted (the file records, or why
// not), captureEnded (it stopped by itself, e.g. the disk is full),
// fileFinished (a file is whole, or why not), sourceChanged (a new source
// or format: the recording goes on in a new file). A recording counts as
// running only from V1's captureStarted on, and any end V1 reports is
// taken in every state, so the caption and the clock never claim a file
// that does not grow. A continuous chain hands over to the next file
// without a pause (V1's ContinueCapture): the next file is made while the
// current one records. Every failure shows in 录像状态 and, for what the
// user started, once in a message; the controls return to their stopped
// state.
//
// Controls. Which buttons work is drawn in one place (refreshControls) from
// what the device, the recording and the photos are doing, never set ahead
// of it: 拍照 only while the source delivers pictures; the source list and
// the source dialog as soon as the sources are listed, so a source that
// keeps failing never locks the window.
#pragma once

#include "capture/capturewindowui.h"
#include "core/appstate.h"
#include "core/error.h"
#include "device/sourcelist.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace orvalo {

class SkinPanel;
class SoundOutput;
class ThumbnailList;

class CaptureWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by `owner` (may be null). Skins itself; the
    // camera is not touched until "打开" is pressed. Deletes itself on close.
    explicit CaptureWindow(QWidget* owner = nullptr);
    ~CaptureWindow() override;

    // The full path of the photo last right-clicked in the strip; empty after
    // a deletion. It is the program's current photo, which the conversion
    // window starts with.
    QString currentPhotoPath() const { return appState().currentPhotoPath; }

    const CaptureWindowUi& ui() const { return m_ui; }
    ThumbnailList& thumbnails() { return *m_thumbnails; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout of the panels and views; run on resize and when Fb1 shows or hides.
    void relayout();

    // Opens a notice of this window (skinned, caption "提示") and returns at
    // once; false, showing nothing, once the window is closing.
    bool notify(const QString& text);

    // Opening the device (see above).
    void startOpenVideo();
    void openListStep();
    void openPreviewStep();
    void openCompressorStep();
    void openRetryDue();
    void chooseCompressor();

    // Side commands.
    void toggleOnTop();
    void showDeviceDialog(bool source);
    void sourceChosen(int comboIndex);
    void openFolder(const QString& folder);
    void sourceStateChanged();
    void syncSourceList();
    bool connectSources(const QList<SourceSpec>& sources); // false while there is none
    void relistSources();
    void fillSourceList(const QList<SourceSpec>& sources);
    void refreshControls();
    // 录像状态, the window's status line: the text as far as it fits its
    // two lines, the whole text as tool tip.
    void setStatus(const QString& text);

    // Photos.
    void takePhotos();
    void photoStepDue();
    void beginBurst();
    void shootBurstPhoto();
    void endBurst();
    void countdownTick();
    void addPhotoToStrip(const QString& path);
    void showPhoto(int index);
    void photoMenu(int index);
    void listAllPhotos();
    void deletePhoto();
    void openConversion();
    void hidePhotoViews();

    // Recording.
    void recordButtonClicked();
    void startRecording();
    void beginFile();
    bool takeRecordingName();
    void tryToBeginFile();
    void captureStarted(const QString& path, const Error& error);
    void captureEnded(const Error& error);
    void fileFinished(const QString& path, const Error& error);
    void sourceChanged(bool wasCapturing);
    void cancelStart();
    void failRecording(const Error& error);
    void showStopped(const QString& status);
    void stopByUser();
    void stopByLimit();
    void startLimitClock();
    void elapsedTick();

    CaptureWindowUi m_ui;
    SkinPanel* m_panel1 = nullptr;
    SkinPanel* m_panel2 = nullptr;
    ThumbnailList* m_thumbnails = nullptr;
    SoundOutput* m_sound = nullptr;
    QByteArray m_shutterSound;

    QTimer m_countdownClock;   // 延时时钟
    QTimer m_elapsedClock;     // 录像实时时钟
    QTimer m_limitClock;       // 录像定时时钟
    QTimer m_clockDelay;       // the second before 录像实时时钟 starts
    QTimer m_relistClock;      // 组合框1 follows cameras plugged in and pulled out
    bool m_relisting = false;  // a listing runs in the background
    QStringList m_sourceTexts; // 组合框1's sources, in its order

    int m_countdown = 0; // seconds elapsed in the running countdown
    int m_countdownSeconds = 0;
    qint64 m_elapsed = 0;    // seconds of the running recording shown so far
    QString m_recordingPath; // the file being started or recorded
    // Starting: the first file of a recording is being made; Running: V1
    // records (a chain's next file may be under way); Continuing: the next
    // file after a change of source, clocks running.
    enum class Recording { Idle, Starting, Running, Continuing };
    Recording m_recording = Recording::Idle;
    bool m_sourceNoticeShown = false; // 录像状态 shows the source's state
    bool m_beginningFile = false;     // a file's start is being asked for
    bool m_sourcesListed = false;     // "打开" has listed the sources
    bool m_shooting = false;          // photos are being taken

    QStringList m_photoNames; // file names of the strip's items, in item order
    int m_menuItem = 0;       // strip item of the last right-click

    // The photos under way: Countdown until 拍照延时's seconds are over,
    // then Burst, one photo per step of m_photoStep.
    enum class Shooting { Idle, Countdown, Burst };
    Shooting m_shootingStep = Shooting::Idle;
    QTimer m_photoStep; // single shot: the countdown's end, the pause after a photo
    struct Burst {
        QDateTime start; // one time part for the whole burst
        QString folder;
        int count = 0;
        int taken = 0;
        int part = 0;
        int failed = 0;
        Error failure; // the first one, told at the end
    };
    Burst m_burst;
    QTimer m_beginRetry; // single shot: the next try to begin a file

    // Where the opening of the device stands; Settling: the preview runs and
    // the compressor's answer is looked at after a pause.
    enum class Opening { Idle, Listing, Previewing, Settling, CheckingCompressor, Done };
    Opening m_opening = Opening::Idle;
    QTimer m_openRetry;     // single shot: the next try of the step in m_opening
    bool m_closing = false; // the window is closing or gone
};

} // namespace orvalo
