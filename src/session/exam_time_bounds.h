#pragma once

#include <algorithm>
#include <cstdint>

namespace vantrel::app {

// The longest remaining exam or typing time the clock holds: a day. No time change takes a remaining time
// beyond it, a longer exam length is refused at login, and a stored time beyond it is read as it.
inline constexpr std::int64_t LongestRemainingSeconds = 24 * 60 * 60;
// The longest exam length a paper may ask for, in minutes.
inline constexpr std::int64_t LongestExamMinutes = LongestRemainingSeconds / 60;

// A remaining time as the clock holds it: within a day either way (anything below the grace period's end
// hands in at the next tick, however far below).
inline std::int32_t HeldRemainingSeconds(std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp(seconds, -LongestRemainingSeconds, LongestRemainingSeconds));
}

}  // namespace vantrel::app
