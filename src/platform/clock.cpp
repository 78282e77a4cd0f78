#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace vantrel::platform {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (the usual civil-calendar algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// 1899-12-30 is day 0 of date-time values; 1970-01-01 is day 25569.
constexpr std::int64_t UnixEpochDay = 25569;

}  // namespace

std::uint64_t SteadyClock::TickCountMs() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

void SteadyClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double SteadyClock::Now() {
    return LocalDateTimeOf(std::chrono::system_clock::now());
}

double LocalDateTimeOf(std::chrono::system_clock::time_point when) {
    using std::chrono::milliseconds;
    const auto sinceEpoch = std::chrono::floor<milliseconds>(when.time_since_epoch());
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    const auto millis = (sinceEpoch - wholeSeconds).count();

    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t day = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                           static_cast<unsigned>(local.tm_mday)) +
                             UnixEpochDay;
    const double msOfDay =
        ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 + static_cast<double>(millis);
    // Before day 0 the fraction still counts forward from midnight, but the sign applies to the whole
    // value: -1.25 is 1899-12-29 06:00.
    const double fraction = msOfDay / 86400000.0;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

}  // namespace vantrel::platform
