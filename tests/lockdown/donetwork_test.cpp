#include "lockdown/donetwork.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/service_control.h"
#include "support/fake_clock.h"
#include "support/fake_service_control.h"
#include "support/fake_systemd.h"

namespace vantrel::lockdown {
namespace {

using Calls = std::vector<std::string>;

// donetwork against systemd's manager: what each kind of workstation costs the start-up.
TEST(Donetwork, StopsTheSambaUnitsAndWaitsOnlyForJobsThatRun) {
    struct Case {
        const char* room;
        std::map<std::string, std::string> units;
        std::uint64_t waitedMs;
    };
    const Case cases[] = {
        {"no sharing service installed", {}, 0},
        {"both services stop at once", {{"smbd.service", "stops"}, {"nmbd.service", "stops"}}, 0},
        {"the name service never stops", {{"smbd.service", "stops"}, {"nmbd.service", "hangs"}}, 6000},
        {"the file server never stops", {{"smbd.service", "hangs"}, {"nmbd.service", "stops"}}, 0},
    };
    for (const Case& c : cases) {
        const test::FakeSystemd systemd(c.units);
        test::FakeClock clock;
        platform::SystemdServiceControl services(clock, systemd.ClientBus());
        const std::uint64_t before = clock.TickCountMs();
        donetwork(false, &services);
        EXPECT_EQ(systemd.JobCalls(),
                  (Calls{"StopUnit nmbd.service replace", "StopUnit nmbd.service replace",
                         "StopUnit smbd.service replace", "StopUnit smbd.service replace"}))
            << c.room;
        // A finished job ends its wait at the next look (50 ms apart), never at the limit.
        EXPECT_NEAR(static_cast<double>(clock.TickCountMs() - before), static_cast<double>(c.waitedMs), 100.0)
            << c.room;
    }
}

// The way back (sharing on again) starts the services in the reverse order and awaits none; a service
// manager that fails part way leaves the rest alone and never ends the exam; without one nothing happens.
TEST(Donetwork, StartsInReverseOrderAndSurvivesAFailingOrMissingManager) {
    test::FakeServiceControl services;
    donetwork(true, &services);
    EXPECT_EQ(services.calls,
              (Calls{"start Server 0", "start Lanmanserver 0", "start LmHosts 0", "start Browser 0"}));

    services.calls.clear();
    donetwork(false, &services);
    EXPECT_EQ(services.calls,
              (Calls{"stop Browser 1000", "stop LmHosts 5000", "stop Lanmanserver 0", "stop Server 0"}));

    struct FailingAtSecond : test::FakeServiceControl {
        void StopServiceByName(std::string_view name, std::uint32_t maxWaitMs) override {
            FakeServiceControl::StopServiceByName(name, maxWaitMs);
            if (calls.size() == 2) {
                throw std::runtime_error("the service manager went away");
            }
        }
    } failing;
    EXPECT_NO_THROW(donetwork(false, &failing));
    EXPECT_EQ(failing.calls, (Calls{"stop Browser 1000", "stop LmHosts 5000"}));

    EXPECT_NO_THROW(donetwork(false, nullptr));
    EXPECT_NO_THROW(donetwork(true, nullptr));
}

}  // namespace
}  // namespace vantrel::lockdown
