#pragma once

#include <chrono>
#include <string>

namespace vantrel {

// Date-time values are local times as days since 1899-12-30, the time of day as the fraction.
using DateTime = double;

DateTime DateTimeFromSystemTime(std::chrono::system_clock::time_point when);
std::chrono::system_clock::time_point SystemTimeFromDateTime(DateTime value);
DateTime NowDateTime();
// "yyyy-mm-dd hh:nn:ss" in local time, for reports and descriptors.
std::string FormatDateTime(DateTime value);

}  // namespace vantrel
