// SurveillanceWindow: up to six camera lines at once, each with its own
// CaptureDevice, recording into frame stores and watched for motion.
//
// The window holds widgets and wiring. Each line's recording (its stores,
// segments, watchdog and whether it records) is a LineRecorder; the motion
// passes, the alarm sounds and the pane flashes run in an AlarmRunner; the
// window shows what they report and never reads their state back from its
// widgets.
//
// Threads.
//  - UI thread: every handler and both timers; all widgets; the recorders.
//  - Capture threads, one per line: FrameArrived -> LineStore::StoreFrame.
//  - The motion pass thread of the AlarmRunner (see alarmrunner.h).
//  - Background jobs (core/background.h): store files made and closed, the
//    compressor check at creation.
// The open lines, their sources, their alarms and the selected line are
// remembered in a file of their own (linememory.h) at every change, and
// the window opens with them again: a source that is gone keeps its line,
// which says so on its pane until the user picks another source.
//
// The destructor stops the pass (its waits wake at once) and ends the
// devices before the recorders go. No handler waits: the dialogs and
// message boxes open on the heap (QDialog::open) and answer through a
// callback, and a new line's wait for its camera's first picture is a
// retry timer. Closing the window stops the timers; a dialog still open
// goes with the window and answers nothing, and an answer that comes while
// it closes is dropped.
#pragma once

#include "core/error.h"
#include "surveillance/alarmrunner.h"
#include "surveillance/linelayout.h"
#include "surveillance/linememory.h"
#include "surveillance/linerecorder.h"
#include "surveillance/surveillancewindowui.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <memory>

class QFileDialog;

namespace orvalo {

class SkinPanel;
class SoundOutput;

class SurveillanceWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by `owner` (may be null), 755 x 481, skinned,
    // with both timers running. Reads its settings once, here. Deletes
    // itself on close.
    explicit SurveillanceWindow(QWidget* owner = nullptr);
    ~SurveillanceWindow() override;

    // The handlers of the command column, callable directly.
    void AddCamera();
    void LayoutLines();
    void SelectLine(int line);
    void UpdateLineCaptions();
    void TakeLinePhoto();
    void ToggleRecording();
    void SaveAlarmLists(const QString& key);

    // What line `line` shows, stretched to 80 x 80, as a 24-bit BMP image.
    // UI thread.
    QByteArray WindowSnapshot(int line) const;

    int CameraCount() const { return m_cameraCount; }
    // A line is being added: its source dialog is open or its camera has
    // not yet given a picture. The camera button does nothing meanwhile.
    bool AddingCamera() const { return m_addingCamera; }
    int SelectedLine() const { return m_selectedLine; }
    int RecordSeconds(int line) const { return recorder(line).seconds(); }
    int FramePeriod() const { return m_framePeriod; }
    int SegmentSeconds() const { return m_segmentSeconds; }
    // Length of a store in seconds, counted from the next tick. The settings
    // give whole minutes; tests take shorter stores.
    void setSegmentSeconds(int seconds) { m_segmentSeconds = std::max(seconds, 3); }
    // The settings window may change the rate at any time; it counts from
    // the next recording start or watchdog restart.
    void setFrameRateSetting(int framesPerSecond) { m_frameRateSetting = framesPerSecond; }
    const std::array<QString, kLineCount>& alarmSoundList() const { return m_alarmSounds; }
    const std::array<QString, kLineCount>& alarmIntervalList() const { return m_alarmIntervals; }

    const SurveillanceWindowUi& ui() const { return m_ui; }
    LineRecorder& recorder(int line) const { return *m_recorders[std::size_t(line - 1)]; }
    LineStore& lineStore(int line) { return recorder(line).store(); }
    // The motion pass is running (tests wait for it).
    bool passRunning() const { return m_alarmRunner->running(); }

signals:
    // A motion pass raised an alarm on `line` (UI thread, when it sounded).
    void alarmRaised(int line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void skinWindow(QWidget* owner);
    void connectControls();
    void radioClicked(int line);
    int firstCheckedLine() const;
    void toggleOnTop();
    void toggleAlarm();
    void soundChosen(int index);
    void chooseSoundFile();
    void soundFileChosen(int line, const QString& path);
    void intervalChosen(int index);

    void DisplayTick();
    QString storeFolder() const;
    void showLineState(int line);
    void lineFailed(int line, const Error& error, bool userStarted);
    void addedLineSourceChosen(int line);
    void addedLinePreviewDue();
    void showDeviceDialog(bool source);

    void alarmTick();
    void paintFlash(int line, AlarmRunner::Flash step);  // UI thread
    void playAlarmSound(int line, const QString& sound); // pass thread
    void paintSelection();

    // Remembered lines (linememory.h).
    void restoreLines();
    void openLineControls(int line);
    void lineSourceChosen(int line);
    void chooseSourceForLostLine(int line);
    void showLineNotice(int line);
    void saveLineMemory();

    void startCodecCheck();
    bool notify(const QString& text);

    SurveillanceWindowUi m_ui;
    SkinPanel* m_panel1 = nullptr;
    SkinPanel* m_panel2 = nullptr;
    SoundOutput* m_sound = nullptr;        // alarm sounds
    SoundOutput* m_previewSound = nullptr; // the preview of a chosen sound file
    bool m_soundFailureShown = false;      // the alarm's sound-file player failed, and was said
    QFileDialog* m_fileDialog = nullptr;   // 通用对话框1, made when first needed
    QTimer m_displayClock;                 // 数据显示时钟
    QTimer m_alarmClock;                   // 报警时钟

    // Window state; UI thread.
    int m_cameraCount = 0;
    int m_selectedLine = 0;
    std::array<QString, kLineCount> m_alarmSounds;    // AlarmSoundList
    std::array<QString, kLineCount> m_alarmIntervals; // AlarmIntervalList
    int m_frameRateSetting = 5;
    int m_framePeriod = 200;
    int m_segmentSeconds = 3600;
    bool m_addingCamera = false;
    int m_addedLine = 0;     // the line being added
    QTimer m_addedPreview;   // single shot: the next preview try of the added line
    int m_soundFileLine = 0; // the line 通用对话框1 chooses a sound for
    bool m_closing = false;

    // What each open line shows, as it is remembered, and whether that
    // source was missing when the window opened (until another is chosen).
    std::array<RememberedLine, kLineCount> m_lineSources;
    std::array<bool, kLineCount> m_sourceLost{};
    bool m_restoring = false;          // no remembering while the lines come back
    bool m_memoryFailureShown = false; // a failed write is told once

    // Immutable after construction; read by the pass thread.
    std::array<QByteArray, 4> m_alarmWavs;

    // One per line, children of the window. UI thread (their stores also
    // take frames on the capture threads, see linestore.h).
    std::array<LineRecorder*, kLineCount> m_recorders{};

    // The motion passes; made after m_sound, gone before the devices.
    std::unique_ptr<AlarmRunner> m_alarmRunner;
};

} // namespace orvalo
