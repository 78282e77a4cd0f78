#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace vantrel::test {

// A clock that moves only when told: Sleep and Advance move the tick count and the date-time together and
// return at once, so tests never really wait.
class FakeClock : public platform::Clock {
  public:
    // Starts at 2024-03-01 08:00 local time and a tick count of one hour after boot.
    FakeClock() = default;
    FakeClock(std::uint64_t ticksMs, double now) : ticks_(ticksMs), now_(now) {}

    std::uint64_t TickCountMs() override { return ticks_; }
    void Sleep(std::uint32_t ms) override;
    double Now() override { return now_; }

    void Advance(std::uint64_t ms);
    void SetNow(double now) { now_ = now; }
    // Every Sleep call, in order.
    const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }

  private:
    std::uint64_t ticks_ = 3'600'000;
    double now_ = 45352.0 + 8.0 / 24.0;
    std::vector<std::uint32_t> sleeps_;
};

}  // namespace vantrel::test
