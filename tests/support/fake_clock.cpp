/*
 * Sleep records each wait, then advances; Advance moves ticks and date-time together.
 */
#include "support/fake_clock.h"

namespace vantrel::test {

void FakeClock::Sleep(std::uint32_t ms) {
    sleeps_.push_back(ms);
    Advance(ms);
}

void FakeClock::Advance(std::uint64_t ms) {
    ticks_ += ms;
    // Now counts days, so 86,400,000 ms make one whole day.
    now_ += static_cast<double>(ms) / 86'400'000.0;
}

}  // namespace vantrel::test
