#pragma once

#include <chrono>
#include <cstdint>

namespace vantrel::platform {

// Time as the client sees it: a millisecond tick count for waits and the exam clock's drift correction,
// a blocking sleep, and the local date-time. Tests use a fake that never really waits.
class Clock {
  public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary fixed point (the boot of the machine); never goes backwards and
    // does not wrap.
    virtual std::uint64_t TickCountMs() = 0;
    // Blocks the calling thread; no events are processed meanwhile.
    virtual void Sleep(std::uint32_t ms) = 0;
    // Local date-time: days since 1899-12-30, the time of day as the fraction.
    virtual double Now() = 0;

  protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

// The real clock: the monotonic clock for ticks, the system clock and the local time zone for Now.
class SteadyClock final : public Clock {
  public:
    std::uint64_t TickCountMs() override;
    void Sleep(std::uint32_t ms) override;
    double Now() override;
};

}  // namespace vantrel::platform
