// The text rules and number mappings of the playback window, kept apart from
// the window so that they can be checked on their own.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

struct AVRational;

namespace orvalo {

struct ExportResult;

// Hundredths of a second as "hh:mm:ss" (each part at least two digits,
// hours may grow beyond 99); the hundredths are dropped. Negative values
// count as 0.
QString PlayClockText(std::int64_t hundredths);

// When `item` (a list item's text) contains "--", the date-time written
// before the first "--" (DateTimeText's form) plus `seconds`, in
// DateTimeText's form; otherwise, and when that text is no date-time, empty.
QString RecordingTimeText(const QString& item, std::int64_t seconds);

// Whole seconds that `frames` pictures last at `framesPerSecond`.
std::int64_t recordingSeconds(std::int64_t frames, AVRational framesPerSecond);

// "录像回放 [path] 大小( 1.25 Mb)": the size in megabytes (bytes / 1,048,576)
// rounded to three decimals, without trailing zeros.
QString playbackTitle(const QString& path, std::int64_t bytes);
QString megabytesText(std::int64_t bytes);

// The speed slider runs from 1 (fast, left) to 30000 (slow, right) and
// starts in the middle, 15000.
inline constexpr int kSpeedSliderMin = 1;
inline constexpr int kSpeedSliderMax = 30000;
inline constexpr int kSpeedSliderMiddle = 15000;

// For recordings the slider sets a factor on the file's own picture
// interval, exponential in the position so that equal moves change the
// speed by equal ratios: the middle plays at the recorded speed, the left
// end four times faster (factor 1/4), the right end four times slower
// (factor 4).
double recordingSpeedFactor(int sliderPosition);

// For frame stores the slider is the pause between records: position x
// 10 microseconds (10 us ... 0.3 s, 0.15 s in the middle), in whole
// milliseconds for the timer.
int storePauseMs(int sliderPosition);

// The date-time label of a frame store's record: `timeText` (the record's
// date-time), then, for record `skippedId` (0: none) that did not decode,
// that it was skipped; otherwise, when `skippedInPlay` records were skipped
// since play was pressed, how many.
QString storeStatusText(const QString& timeText, std::int64_t skippedId, int skippedInPlay);

// The local date-time of a store's wall time (see store/storetime.h).
QDateTime wallDateTime(std::int64_t wallMs);

// What an export's result tells the user (success or failure), for the
// window and the command line.
QString exportResultText(const ExportResult& result, const QString& outPath);

} // namespace orvalo
