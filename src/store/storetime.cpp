#include "store/storetime.h"

#include <cmath>
#include <cstdio>

namespace orvalo {

namespace {

// 1899-12-30, the Jet day 0, counted from 1970-01-01.
constexpr std::int64_t kJetEpochDays = -25'569;

struct Civil {
    int year;
    int month;
    int day;
};

// The inverse of daysFromCivil (H. Hinnant's algorithm).
Civil civilFromDays(std::int64_t days)
{
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int daysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, int count, int* value)
{
    if (pos + std::size_t(count) > text.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + std::size_t(i)];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    pos += std::size_t(count);
    *value = v;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::int64_t daysFromCivil(int year, int month, int day)
{
    const std::int64_t y = std::int64_t(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

std::optional<std::int64_t> parseStoreTime(std::string_view text)
{
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, pos, 4, &year) || !expect(text, pos, '-') || !digits(text, pos, 2, &month) ||
        !expect(text, pos, '-') || !digits(text, pos, 2, &day))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != 'T'))
        return std::nullopt;
    ++pos;
    if (!digits(text, pos, 2, &hour) || !expect(text, pos, ':') || !digits(text, pos, 2, &minute) ||
        !expect(text, pos, ':') || !digits(text, pos, 2, &second))
        return std::nullopt;
    int ms = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int scale = 100;
        std::size_t count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && count < 9) {
            ms += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count == 0)
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, month, day) * kMsPerDay +
           ((hour * 60 + minute) * 60 + second) * std::int64_t(1000) + ms;
}

std::string formatStoreTime(std::int64_t wallMs)
{
    const auto [days, ms] = splitWallMs(wallMs);
    const Civil date = civilFromDays(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month,
                  date.day, int(ms / 3'600'000), int(ms / 60'000 % 60), int(ms / 1000 % 60),
                  int(ms % 1000));
    return text;
}

std::optional<std::int64_t> wallMsFromJetDate(double days)
{
    // Day 0 is 1899-12-30; -657434 is 0100-01-01 and 2958465 9999-12-31.
    if (!std::isfinite(days) || days < -657'435.0 || days >= 2'958'466.0)
        return std::nullopt;
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const std::int64_t ms = std::llround(fraction * double(kMsPerDay));
    return (kJetEpochDays + std::int64_t(whole)) * kMsPerDay + ms;
}

} // namespace orvalo
