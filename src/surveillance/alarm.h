// Motion alarms of the surveillance lines: the motion pass over the watched
// lines, the decision whether an alarm sounds, and the flash of the pane.
//
// A MotionAlarm runs on the pass worker of the surveillance window. Passes
// never overlap (the window starts a pass only when the previous one has
// finished), so the per-line motion state and LastAlarmSoundAt need no lock:
// they belong to whichever single pass runs. What the pass needs from the
// window (the lists and the mute box) is copied for it on the UI thread.
#pragma once

#include "surveillance/linelayout.h"
#include "surveillance/motioncheck.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvalo {

// The window's settings as a pass sees them, copied on the UI thread.
struct AlarmSettings {
    std::array<QString, kLineCount> sounds;    // AlarmSoundList
    std::array<QString, kLineCount> intervals; // AlarmIntervalList, seconds
    bool muted = false;                        // 静音 ticked
};

class MotionAlarm {
public:
    // What an alarm does to the world; called on the pass thread.
    struct Actions {
        std::function<std::int64_t()> now;                        // uptime, ms
        std::function<bool()> mp3Playing;                         // an MP3 alarm still sounds
        std::function<void(int line, const QString& sound)> play; // "1".."4" or a path; no wait
        std::function<void(int line)> FlashPane;                  // returns when the flash is over
    };

    explicit MotionAlarm(Actions actions) : m_actions(std::move(actions)) {}

    // Checks each (line, snapshot) in order and raises the alarms.
    void MotionPass(const std::vector<std::pair<int, QByteArray>>& snapshots,
                    const AlarmSettings& settings);
    // One line's check (line 1 ... 6); true when it raised an alarm.
    bool CheckMotion(int line, const QByteArray& bmp, const AlarmSettings& settings);
    // Sounds line `line`'s alarm and flashes its pane unless an MP3 alarm
    // still plays, the alarms are muted or the line's interval has not
    // passed since the last alarm sound of any line. True when it sounded.
    bool RaiseAlarm(int line, const AlarmSettings& settings);

    int MotionBalance(int line) const { return m_lines[std::size_t(line - 1)].motionBalance; }
    std::int64_t LastAlarmSoundAt() const { return m_lastAlarmSoundAt; }

private:
    Actions m_actions;
    std::array<MotionLine, kLineCount> m_lines; // the running pass only
    std::int64_t m_lastAlarmSoundAt = 0;        // the running pass only; uptime ms
};

} // namespace orvalo
