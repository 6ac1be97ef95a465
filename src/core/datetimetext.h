// The date-time text of file names and titles, and the file-name rule built on it.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <random>

namespace orvalo {

// "2026年3月7日" followed by the non-zero time parts: "9时5分12秒" when the
// second is not 0, else "9时5分" when the minute is not 0, else "9时" when the
// hour is not 0, else nothing. No leading zeros.
QString DateTimeText(const QDateTime& time);

// The inverse of DateTimeText; empty when `text` is not in that form or is
// not a real date and time.
std::optional<QDateTime> parseDateTimeText(const QString& text);

// The date-time at the start of a file name made by TimestampedName (the text
// before the first "--"); empty when the name has none.
std::optional<QDateTime> dateTimeOfName(const QString& fileName);

// DateTimeText(time), then "--" (n <= 0) or "--(n)", then `randomPart`
// (10 ... 89), ".", extension.
QString timestampedNameAt(const QDateTime& time, int n, int randomPart, const QString& extension);

// The shared file-name rule for the current local time and a fresh random
// number from 10 to 89.
QString TimestampedName(int n, const QString& extension);

// A path in `folder` (ending in "/") that names no existing file: the random
// parts 10 ... 89 are tried in a fresh random order and the first name
// `nameFor(randomPart)` that is free is taken. Empty when all 80 are taken.
// Files are never reserved: the caller writes the file before it draws the
// next name.
QString uniquePathInFolder(const QString& folder,
                           const std::function<QString(int randomPart)>& nameFor);

// uniquePathInFolder with the file-name rule of TimestampedName for `time`
// (read once, so every draw shares the time part).
QString uniqueTimestampedPath(const QString& folder, int n, const QString& extension,
                              const QDateTime& time = QDateTime::currentDateTime());

} // namespace orvalo
