// The rules of the surveillance window that need no window: where the camera
// panes go, the captions of the command column, the recording clock and the
// settings the window reads.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

namespace orvalo {

inline constexpr int kLineCount = 6;

// The longest recording segment the window takes from the setting 间隔, in
// minutes (a week keeps the seconds counter far from overflowing); longer
// values are cut to it.
inline constexpr int kMaxSegmentMinutes = 7 * 24 * 60;

struct LineLayout {
    int w1Width = 0;
    int w1Height = 0;
    int w2Left = 0;
    int w2Height = 0;
    int paneWidth = 0;  // c
    int paneHeight = 0; // d
    // Pane n (1-based) is placed when n <= placed; others keep their place.
    int placed = 0;
    std::array<QPoint, kLineCount> panePositions{}; // inside w1
};

// The places of the panels and panes for a window of `width` x `height`
// (its outer size) with `cameraCount` lines open. Results are truncated to
// whole pixels.
LineLayout LayoutLines(int width, int height, int cameraCount);

// The caption of the camera button once `cameraCount` lines are open:
// "2摄像头" after the first, ..., "摄像头" after the sixth.
QString cameraButtonCaption(int cameraCount);
QString recordButtonCaption(int line, bool recording);
QString alarmButtonCaption(int line, bool watching);

// The recording clock of a line whose counter is `counter`: counter - 1
// seconds as hh:mm:ss (hours grow past two digits when they must).
QString LineClockText(int counter);

// A settings list "a|b|c|...": at most six items; missing items are empty.
std::array<QString, kLineCount> splitSettingList(const QString& text);
// The six items each followed by "|".
QString joinSettingList(const std::array<QString, kLineCount>& items);

// The settings of the window with their bounds: a stored value that is not
// a whole number of at least 1 gives the default.
struct SurveillanceSettings {
    std::array<QString, kLineCount> alarmSounds;    // 报警
    std::array<QString, kLineCount> alarmIntervals; // 报警间隔
    int segmentSeconds = 3600;                      // 间隔 (minutes) x 60
    int frameRate = 5;                              // 质量, frames per second
};
// Reads section "监控防盗" of the settings file.
SurveillanceSettings readSurveillanceSettings();

// floor(1000 / rate), at least 1 ms.
int framePeriodFor(int frameRate);

// A built-in alarm sound ("1" ... "4") as the number, 0 for anything else.
int builtInAlarmSound(const QString& value);
// Whether an alarm sound value names a sound file (a path).
bool isAlarmSoundFile(const QString& value);

} // namespace orvalo
