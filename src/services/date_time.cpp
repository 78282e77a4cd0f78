/*
 * Converts between system clock time points and DateTime values, and formats those values as text.
 * A DateTime is a double counting local days from 1899-12-30, with the time of day as its
 * fraction. Decode splits a value into a day number and a non-negative millisecond of the day.
 * Encode rebuilds the value, moving the fraction away from zero for negative days, and
 * CalendarDate turns a day number into a civil date. Both directions go through the C library's
 * local time (localtime_r, mktime), so results follow the process's time zone.
 */
#include "services/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace vantrel {

namespace {

using std::chrono::days;
using std::chrono::milliseconds;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr sys_days kDayZero = sys_days{std::chrono::year{1899} / 12 / 30};

// A value splits into a day number (counted from 1899-12-30, negative before it) and the time of day,
// which is always added as a positive fraction: -1.25 is 1899-12-29 06:00.
struct DecodedDateTime {
    std::int64_t day;
    std::int64_t msOfDay;
};

// trunc rounds toward zero and the fraction is taken by absolute value: -1.25 gives day -1 and
// 0.25 * 86,400,000 = 21,600,000 ms, i.e. 06:00.
DecodedDateTime Decode(DateTime value) {
    auto day = static_cast<std::int64_t>(std::trunc(value));
    auto ms =
        static_cast<std::int64_t>(std::llround(std::fabs(value - static_cast<double>(day)) * kMsPerDay));
    // Rounding to a millisecond can reach a whole day: 0.99999999999 * 86,400,000 rounds to
    // 86,400,000, so the value becomes day 1 at 0 ms.
    if (ms >= kMsPerDay) {
        ++day;
        ms = 0;
    }
    return {day, ms};
}

DateTime Encode(std::int64_t day, std::int64_t msOfDay) {
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    // Mirrors Decode: day -1 with 21,600,000 ms gives 21,600,000 / 86,400,000 = 0.25, and the
    // result is -1 - 0.25 = -1.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

year_month_day CalendarDate(std::int64_t day) {
    return year_month_day{kDayZero + days{day}};
}

}  // namespace

DateTime DateTimeFromSystemTime(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = std::chrono::floor<milliseconds>(when.time_since_epoch());
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    const year_month_day date{std::chrono::year{local.tm_year + 1900},
                              std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                              std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    // Counts days from 1899-12-30 to the local calendar date, so 1900-01-01 gives 2.
    const std::int64_t day = (sys_days{date} - kDayZero).count();
    // Local wall-clock seconds times 1000, plus the milliseconds that floor cut off, which lie in
    // 0..999 because both floors round down.
    const std::int64_t msOfDay = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL +
                                 (sinceEpoch - wholeSeconds).count();
    return Encode(day, msOfDay);
}

std::chrono::system_clock::time_point SystemTimeFromDateTime(DateTime value) {
    const DecodedDateTime decoded = Decode(value);
    const year_month_day date = CalendarDate(decoded.day);
    std::tm local{};
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    const std::int64_t secondOfDay = decoded.msOfDay / 1000;
    local.tm_hour = static_cast<int>(secondOfDay / 3600);
    local.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    local.tm_sec = static_cast<int>(secondOfDay % 60);
    // A value of -1 lets mktime decide whether daylight saving applies to that local time.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime only works in whole seconds, so the remaining milliseconds are added back here.
    return std::chrono::system_clock::from_time_t(seconds) + milliseconds{decoded.msOfDay % 1000};
}

DateTime NowDateTime() {
    return DateTimeFromSystemTime(std::chrono::system_clock::now());
}

std::string FormatDateTime(DateTime value) {
    const DecodedDateTime decoded = Decode(value);
    const year_month_day date = CalendarDate(decoded.day);
    const std::int64_t secondOfDay = decoded.msOfDay / 1000;
    char text[64];
    // secondOfDay is below 86,400 after Decode, so the hour stays in 0..23 and the text fits
    // easily in the 64-byte buffer.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return text;
}

}  // namespace vantrel
