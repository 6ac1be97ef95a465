// The times of frame store records. Stores keep local wall-clock times
// without a zone (our Time text, the Jet date number), so they are handled
// here as "wall milliseconds": milliseconds since 1970-01-01 00:00 on the
// same wall clock, as if the zone were UTC. Differences between two of them
// are wall-clock differences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalo {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day);

inline constexpr std::int64_t kMsPerDay = 86'400'000;

// A wall time split into its day (days since 1970-01-01, negative before)
// and the milliseconds into that day (0 ... kMsPerDay - 1).
struct WallDay {
    std::int64_t days;
    std::int64_t msOfDay;
};
constexpr WallDay splitWallMs(std::int64_t wallMs)
{
    std::int64_t days = wallMs / kMsPerDay;
    std::int64_t ms = wallMs % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    return {days, ms};
}

// "yyyy-MM-dd HH:mm:ss" with an optional fraction of 1 to 9 digits (a "T"
// also separates date and time); empty when the text is not such a time.
std::optional<std::int64_t> parseStoreTime(std::string_view text);

// "yyyy-MM-dd HH:mm:ss.zzz" (the Time form of our stores).
std::string formatStoreTime(std::int64_t wallMs);

// A Jet date-time: days since 1899-12-30 00:00, the time of day in the
// fraction (for dates before that day, the fraction still counts forwards
// from the start of the day). Rounded to the millisecond; empty for values
// outside the years 100 ... 9999.
std::optional<std::int64_t> wallMsFromJetDate(double days);

} // namespace orvalo
