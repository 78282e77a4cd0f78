/*
 * Tests of ServiceUnitName and SystemdServiceControl. Windows service names map to systemd units,
 * and stop and start requests go over D-Bus to a fake systemd whose units stop or hang. A
 * FakeClock measures how long each request kept the caller: a finished job ends the wait, a hung
 * one is given up at the limit, and an unknown unit, a zero limit, no manager or no bus cost
 * nothing. The fixture makes one QCoreApplication for the whole suite.
 */
#include "platform/service_control.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "support/fake_clock.h"
#include "support/fake_systemd.h"
#include "support/private_bus.h"

namespace vantrel::platform {
namespace {

using Calls = std::vector<std::string>;

// Shares one QCoreApplication across the suite's tests, and gives each test a fake clock plus a
// mark that Waited moves forward.
class ServiceControlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }

    // How long the last call kept the caller, on the fake clock.
    std::uint64_t Waited() {
        const std::uint64_t now = clock_.TickCountMs();
        const std::uint64_t waited = now - mark_;
        mark_ = now;
        return waited;
    }

    test::FakeClock clock_;
    // This initializer reads clock_, which works because members are initialized in declaration
    // order and clock_ is declared first.
    std::uint64_t mark_ = clock_.TickCountMs();

    // These are static because QCoreApplication keeps references to argc and argv, which must stay
    // valid for as long as app_ lives.
    static inline int argc_ = 1;
    static inline char name_[] = "service_control_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;
};

TEST(ServiceUnitName, WindowsSharingServicesMapToTheSambaUnits) {
    // Names match without case; the unmapped "cups" gains ".service", while "avahi-daemon.socket"
    // already names a unit and is kept as is.
    const std::pair<const char*, const char*> cases[] = {
        {"Lanmanserver", "smbd.service"}, {"SERVER", "smbd.service"},
        {"server", "smbd.service"},       {"Browser", "nmbd.service"},
        {"LmHosts", "nmbd.service"},      {"lmhosts", "nmbd.service"},
        {"cups", "cups.service"},         {"avahi-daemon.socket", "avahi-daemon.socket"},
    };
    for (const auto& [name, unit] : cases) {
        EXPECT_EQ(ServiceUnitName(name), unit) << name;
    }
}

TEST_F(ServiceControlTest, WaitsForAStopJobOnlyUntilItHasFinished) {
    const test::FakeSystemd systemd({{"smbd.service", "stops"}, {"nmbd.service", "hangs"}});
    SystemdServiceControl services(clock_, systemd.ClientBus());

    services.StopServiceByName("Lanmanserver", 5000);
    EXPECT_LT(Waited(), 1000u) << "the finished job ends the wait";
    services.StopServiceByName("Browser", 1000);
    // Browser maps to nmbd.service, which the fake never finishes, so the wait equals the 1000 ms
    // limit exactly.
    EXPECT_EQ(Waited(), 1000u) << "a job that never ends is given up at the limit";
    // Spooler has no mapping and becomes "Spooler.service"; the StopUnit call is still made, as
    // the list below shows, but no time passes.
    services.StopServiceByName("Spooler", 5000);
    EXPECT_EQ(Waited(), 0u) << "a service that is not installed costs nothing";
    // With a limit of 0 the start request returns at once.
    services.StartServiceByName("Server", 0);
    EXPECT_EQ(Waited(), 0u);

    EXPECT_EQ(systemd.JobCalls(),
              (Calls{"StopUnit smbd.service replace", "StopUnit nmbd.service replace",
                     "StopUnit Spooler.service replace", "StartUnit smbd.service replace"}));
    // Job signals are asked for only while a job is awaited.
    const Calls all = systemd.Calls();
    // Subscribe and Unsubscribe appear three times each, so no subscription is left open after its
    // job.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Subscribe"), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Unsubscribe"), 3);
}

TEST_F(ServiceControlTest, NoManagerOrNoBusIsSilentAndCostsNothing) {
    const test::PrivateBus emptyBus;
    // A working bus on which no systemd manager answers.
    SystemdServiceControl noManager(clock_, emptyBus.Connect(QStringLiteral("client")));
    noManager.StopServiceByName("Browser", 5000);
    noManager.StartServiceByName("Server", 5000);
    EXPECT_EQ(Waited(), 0u);

    // An address whose socket does not exist, so the connection is never made.
    SystemdServiceControl noBus(clock_,
                                QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                              QStringLiteral("nowhere")));
    noBus.StopServiceByName("Browser", 5000);
    EXPECT_EQ(Waited(), 0u);
}

}  // namespace
}  // namespace vantrel::platform
