/*
 * Implements the real clock: steady_clock for ticks, a thread sleep for waits, and NowDateTime for
 * the local date-time.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

#include "services/date_time.h"

namespace vantrel::platform {

std::uint64_t SteadyClock::TickCountMs() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // Whole milliseconds since steady_clock's epoch, with any remainder truncated.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

void SteadyClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double SteadyClock::Now() {
    return NowDateTime();
}

}  // namespace vantrel::platform
