// CaptureWindow: the one-camera window. A live preview of the first video
// source, photos (delay with countdown, burst, shutter sound, a thumbnail
// strip) and AVI recordings (elapsed time, time limit, continuous chains).
//
// Threads. Everything runs on the UI thread except the device-opening worker
// started by "打开": it decides the order of the steps and waits between
// them, and hands every touch of a widget (V1 included) to the UI thread
// with a blocking call. The window's destructor stops the worker: it sets
// m_closing, keeps the UI thread's events flowing until the worker has left
// (a blocking call then returns at once), and joins it.
//
// Handlers that wait (photos, recording) run nested event loops through
// pause(). A window closed during such a wait is hidden at once and deleted
// only after the waits have returned; each handler returns as soon as its
// wait reports the window closing.
#pragma once

#include "capture/capturewindowui.h"
#include "core/appstate.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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

    // The message-pumping wait of the handlers; false once the window is
    // closing, and the handler must then return without touching anything.
    bool pause(int milliseconds);

    // Opening the device (worker thread, see above).
    void startOpenVideo();
    void openVideoWorker();
    bool sleepUnlessClosing(int milliseconds); // worker; false once closing
    template <typename F>
    auto onUi(F function); // worker: runs `function` on the UI thread and waits
    void chooseCompressor();

    // Side commands.
    void toggleOnTop();
    void showDeviceDialog(bool source);
    static void showPlainNotice(const QString& text, const QString& title);

    // Photos.
    void takePhotos();
    bool shootBurst(int count); // false once the window is closing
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
    void stopByUser();
    void stopByLimit();
    void elapsedTick();

    CaptureWindowUi m_ui;
    SkinPanel* m_panel1 = nullptr;
    SkinPanel* m_panel2 = nullptr;
    ThumbnailList* m_thumbnails = nullptr;
    SoundOutput* m_sound = nullptr;
    QByteArray m_shutterSound;

    QTimer m_countdownClock; // 延时时钟
    QTimer m_elapsedClock;   // 录像实时时钟
    QTimer m_limitClock;     // 录像定时时钟

    int m_countdown = 0; // seconds elapsed in the running countdown
    int m_countdownSeconds = 0;
    qint64 m_elapsed = 0;    // seconds of the running recording
    QString m_recordingPath; // the file being started or recorded
    enum class Recording { Idle, Starting, Running, Pausing } m_recording = Recording::Idle;
    bool m_chainStopped = false; // the user stopped during the pause after a limit

    int m_menuItem = 0; // strip item of the last right-click

    int m_waiting = 0;               // pause() calls under way
    bool m_deleteAfterWaits = false; // closed during a wait

    std::thread m_worker;
    std::atomic<bool> m_closing{false};    // set by the UI thread, read by both
    std::atomic<bool> m_workerDone{false}; // set by the worker as it leaves
};

} // namespace orvalo
