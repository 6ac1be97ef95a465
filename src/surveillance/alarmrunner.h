// Runs the motion passes of the surveillance window on a worker thread. A
// pass checks the snapshots of the watched lines, sounds the alarms and
// times the flash of an alarmed pane; passes never overlap (a tick while a
// pass still runs, a flash takes a second, starts none), so the motion
// state of MotionAlarm has one user at a time.
//
// The flash is painted by the window: the runner calls its paint hook on
// the UI thread (a queued call into `context`, dropped once it is gone).
// Destroying the runner wakes a pass out of its waits and joins it.
#pragma once

#include "surveillance/alarm.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvalo {

class AlarmRunner {
public:
    enum class Flash { First, Second, Over };
    struct Hooks {
        std::function<bool()> mp3Playing;                         // pass thread
        std::function<void(int line, const QString& sound)> play; // pass thread; no wait
        std::function<void(int line, Flash step)> paint;          // UI thread
        std::function<std::int64_t()> now;                        // uptime ms; any thread
    };

    AlarmRunner(QObject* context, Hooks hooks);
    ~AlarmRunner();
    AlarmRunner(const AlarmRunner&) = delete;
    AlarmRunner& operator=(const AlarmRunner&) = delete;

    // Starts a pass over (line, snapshot) pairs unless one still runs; false
    // then. UI thread.
    bool startPass(std::vector<std::pair<int, QByteArray>> snapshots, AlarmSettings settings);
    bool running() const { return m_running.load(); }
    // The motion state, for tests; only while no pass runs.
    const MotionAlarm& alarm() const { return m_alarm; }

private:
    void flash(int line); // pass thread
    bool sleep(int milliseconds); // pass thread; false once stopping
    void paint(int line, Flash step);

    QPointer<QObject> m_context;
    Hooks m_hooks;
    MotionAlarm m_alarm;                // the running pass only
    std::thread m_thread;               // UI thread starts and joins
    std::atomic<bool> m_running{false}; // pass thread clears, UI thread reads
    std::atomic<bool> m_stopping{false};
    std::mutex m_wakeMutex; // with m_wake: the pass's waits
    std::condition_variable m_wake;
};

} // namespace orvalo
