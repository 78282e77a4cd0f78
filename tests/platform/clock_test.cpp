/*
 * Checks how system time points become day-count date-time values under several TZ settings, and
 * how SteadyClock and test::FakeClock tick, sleep and report Now. ScopedTimeZone changes the
 * process environment, so each case runs inside its own scope.
 */
#include "platform/clock.h"
#include "services/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/fake_clock.h"

namespace vantrel::platform {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
  public:
    // Keeps any existing TZ before overwriting it; tzset makes the C library reread TZ, so
    // local-time conversions see the new zone at once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the saved zone, or removes TZ if there was none, then calls tzset again so later
    // tests do not inherit this zone.
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Copying is disabled because a copy would restore TZ a second time when it is destroyed.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    // Empty when TZ was unset at construction, which makes the destructor call unsetenv instead of
    // setting a value.
    std::optional<std::string> old_;
};

// Negative seconds give times before 1970; for example, -25569 * Day gives day 0 of the date-time
// values.
std::chrono::system_clock::time_point UtcTime(std::int64_t unixSeconds, int ms = 0) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds) +
                                                 std::chrono::milliseconds(ms));
}

constexpr std::int64_t Day = 86400;
// 2024-03-01 00:00 UTC, day 45352 of the date-time values.
constexpr std::int64_t March1st2024 = 19783 * Day;

// Each expected value is the local day number plus the fraction of the local day. For example,
// 12:00:00.5 UTC in "CST-8" is 20:00:00.5 local time (POSIX writes zones east of UTC with a minus
// sign), so the value is 45352 + 72000.5 / 86400.
TEST(LocalDateTime, CountsDaysSince1899InTheLocalTimeZone) {
    struct Case {
        const char* zone;
        std::chrono::system_clock::time_point when;
        double expected;
    };
    const Case cases[] = {
        {"UTC0", UtcTime(March1st2024 + 12 * 3600, 500), 45352 + (12 * 3600 + 0.5) / Day},
        {"CST-8", UtcTime(March1st2024 + 12 * 3600, 500), 45352 + (20 * 3600 + 0.5) / Day},
        {"EST5", UtcTime(March1st2024 + 12 * 3600), 45352 + 7.0 / 24},
        {"CST-8", UtcTime(March1st2024 + 20 * 3600), 45353 + 4.0 / 24},  // the next local day
        {"UTC0", UtcTime(-25569 * Day), 0.0},
        // Before day 0 the fraction still means the time of day: -1.25 is 1899-12-29 06:00.
        {"UTC0", UtcTime(-25570 * Day + 6 * 3600), -1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Built inside the loop, so each case's zone is undone before the next case sets its own.
        const ScopedTimeZone zone(c.zone);
        EXPECT_NEAR(DateTimeFromSystemTime(c.when), c.expected, 1e-9);
    }
}

TEST(SteadyClock, TicksMoveForwardAndNowIsTheLocalDateTime) {
    const ScopedTimeZone zone("UTC0");
    SteadyClock clock;
    const std::uint64_t before = clock.TickCountMs();
    clock.Sleep(20);
    EXPECT_GE(clock.TickCountMs() - before, 20u);

    // Converts time() the same way: Unix seconds / 86400 + 25569. The two-second tolerance covers
    // the gap between the calls and time()'s whole seconds.
    const double expected = static_cast<double>(std::time(nullptr)) / Day + 25569;
    EXPECT_NEAR(clock.Now(), expected, 2.0 / Day);
}

TEST(FakeClock, SleepReturnsAtOnceAndMovesTicksAndDateTimeTogether) {
    // Starts at 5000 ms of ticks and date-time 45352.5. Sleep(1000) and Advance(43,200,000 ms,
    // half a day) add 1 ms / 86400000 ms and 0.5 to Now, giving 45353 + 1/86400.
    test::FakeClock clock(5000, 45352.5);
    clock.Sleep(1000);
    clock.Advance(Day * 1000 / 2);
    EXPECT_EQ(clock.TickCountMs(), 5000u + 1000u + Day * 500);
    EXPECT_NEAR(clock.Now(), 45353.0 + 1.0 / Day, 1e-9);
    // Only the Sleep call is recorded; Advance moves the clock without adding to sleeps().
    EXPECT_EQ(clock.sleeps(), std::vector<std::uint32_t>{1000});
}

}  // namespace
}  // namespace vantrel::platform
