// Rules of the capture window that need no window: photo names, the photo
// delay and burst, the countdown, the recording limit and the elapsed text.
#pragma once

#include <QDateTime>
#include <QString>

namespace orvalo {

// "2026-3-7_91505-42.bmp": year-month-day, "_", hour, minute and second run
// together, "-", the random part. Minute and second keep two digits, so the
// run of digits reads back one way only (9:15:05 is "91505", never "9155",
// which could also be 9:01:55); nothing else has leading zeros.
QString photoFileName(const QDateTime& time, int randomPart);

// The path for the next photo of a shot taken at `time` (one time part for
// the whole shot) in `folder`, with `remaining` photos of the shot still to
// take, this one included. `part` holds the random part of the shot's
// previous photo (0 before the first) and is advanced. The random part is
// above that one and above every part a photo of the same time part in the
// folder already has, so names sort in the order the photos were taken, a
// second click within one second included; it is drawn from a few values
// just above, leaving room for the rest of the shot. When no part above is
// left, any free part is taken (the photo is kept, its name sorts out of
// order). Empty when all 80 names are taken.
QString nextPhotoPath(const QString& folder, const QDateTime& time, int& part, int remaining);

// The caption of a photo in the strip: the time part of a photo name
// ("2026-3-7_91505-42.bmp" -> "9:15:05"), which tells photos of one day
// apart; any other name without its ".bmp".
QString photoCaption(const QString& fileName);

// Seconds to wait before shooting: the number in the delay box when the
// delay is ticked and the number is greater than 1, otherwise 0.
int photoDelaySeconds(bool delayTicked, const QString& delayText);

// Photos of one click: the number in the burst box when the burst is ticked
// and the number is greater than 1, otherwise 1.
int photoBurstCount(bool burstTicked, const QString& burstText);

// One tick of the countdown clock (once a second). `counter` holds the
// seconds elapsed so far (0 before the first tick) and is advanced; when it
// reaches `delaySeconds` it returns to 0 and the clock is to stop.
struct CountdownTick {
    QString label; // text of the countdown label; empty once finished
    bool stop = false;
};
CountdownTick countdownTick(int& counter, int delaySeconds);

// The recording limit in milliseconds: minutes * 60000 + seconds * 1000
// (an empty or non-numeric field counts 0).
qint64 recordingLimitMs(const QString& minutesText, const QString& secondsText);

// A limit of 1000 ms or less means no limit.
inline bool recordingLimitApplies(qint64 limitMs)
{
    return limitMs > 1000;
}

// " 已录像 " followed by hh:mm:ss of `seconds` (each part at least two digits).
QString elapsedText(qint64 seconds);

} // namespace orvalo
