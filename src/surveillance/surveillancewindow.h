// SurveillanceWindow: up to six camera lines at once, each with its own
// CaptureDevice, recording into frame stores and watched for motion.
//
// Threads.
//  - UI thread: every handler and both timers; all widgets.
//  - Capture threads, one per line: FrameArrived -> LineStore::StoreFrame.
//    The line's LineStore serialises storing against store switches.
//  - The motion pass: each tick of 报警时钟 takes the snapshots of the
//    watched lines on the UI thread and hands them to a worker that checks
//    them, sounds the alarms and times the pane flashes. A tick while a pass
//    still runs (an alarm's flash takes a second) starts none, so passes
//    never overlap and the motion state (m_alarm) has one user at a time.
//    The worker reaches widgets only through queued calls to the UI thread.
//  - The codec check at creation: a worker tries the frame compressor and
//    hands the offer to the UI thread when it cannot start.
// The destructor stops the pass (its waits wake at once), joins both
// workers and ends the devices before the line stores go. A window closed
// while a handler waits in a nested loop is hidden and deleted only once
// that handler has left.
#pragma once

#include "surveillance/alarm.h"
#include "surveillance/linelayout.h"
#include "surveillance/linestore.h"
#include "surveillance/surveillancewindowui.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
    int SelectedLine() const { return m_selectedLine; }
    int RecordSeconds(int line) const { return m_recordSeconds[std::size_t(line - 1)]; }
    int FramePeriod() const { return m_framePeriod; }
    int SegmentSeconds() const { return m_segmentSeconds; }
    // The settings window may change the rate at any time; it counts from
    // the next recording start or watchdog restart.
    void setFrameRateSetting(int framesPerSecond) { m_frameRateSetting = framesPerSecond; }
    const std::array<QString, kLineCount>& alarmSoundList() const { return m_alarmSounds; }
    const std::array<QString, kLineCount>& alarmIntervalList() const { return m_alarmIntervals; }

    const SurveillanceWindowUi& ui() const { return m_ui; }
    LineStore& lineStore(int line) { return *m_lineStores[std::size_t(line - 1)]; }
    // The motion pass is running (tests wait for it).
    bool passRunning() const { return m_passRunning.load(); }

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
    void intervalChosen(int index);

    void DisplayTick();
    bool lineOneWatchdog(); // false when the rest of the tick is skipped
    bool startLineCapture(int line);
    bool openStore(int line);

    void alarmTick();
    void runPass(std::vector<std::pair<int, QByteArray>> snapshots, AlarmSettings settings);
    void FlashPane(int line);                            // pass thread
    void setPaneColour(int line, const QColor& colour);  // pass thread -> UI thread
    bool passSleep(int milliseconds);                    // pass thread; false once closing
    void playAlarmSound(int line, const QString& sound); // pass thread

    void startCodecCheck();
    // Runs a nested event loop (a wait or a modal dialog) inside a handler;
    // false when the window was closed meanwhile (the handler then returns
    // at once, and the window goes after the last such loop).
    template <typename F> bool nestedLoop(F loop);

    SurveillanceWindowUi m_ui;
    SkinPanel* m_panel1 = nullptr;
    SkinPanel* m_panel2 = nullptr;
    SoundOutput* m_sound = nullptr;
    QFileDialog* m_fileDialog = nullptr; // 通用对话框1, made when first needed
    QTimer m_displayClock;               // 数据显示时钟
    QTimer m_alarmClock;                 // 报警时钟

    // Window state; UI thread.
    int m_cameraCount = 0;
    int m_selectedLine = 0;
    std::array<QString, kLineCount> m_alarmSounds;    // AlarmSoundList
    std::array<QString, kLineCount> m_alarmIntervals; // AlarmIntervalList
    int m_frameRateSetting = 5;
    int m_framePeriod = 200;
    int m_segmentSeconds = 3600;
    std::array<int, kLineCount> m_recordSeconds{};
    bool m_addingCamera = false;
    int m_nestedLoops = 0;           // handlers inside nestedLoop
    bool m_deleteAfterLoops = false; // closed during one: deleted after it

    // Immutable after construction; read by the pass thread.
    std::array<QByteArray, 4> m_alarmWavs;

    // One per line; their own locks guard them (see linestore.h). Capture
    // threads and the UI thread.
    std::array<std::unique_ptr<LineStore>, kLineCount> m_lineStores;

    // The motion pass.
    MotionAlarm m_alarm;                    // the running pass only (passes never overlap)
    std::thread m_passThread;               // UI thread starts and joins
    std::atomic<bool> m_passRunning{false}; // pass thread clears, UI thread reads
    std::atomic<bool> m_closing{false};     // UI thread sets; workers read
    std::mutex m_wakeMutex;                 // with m_wake: the pass's waits
    std::condition_variable m_wake;

    std::thread m_codecThread; // UI thread starts and joins
};

} // namespace orvalo
