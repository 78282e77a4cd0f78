/*
 * Tests Udisks2Client::EjectDrivesOf against FakeUdisks2 on a private bus. For the drive behind
 * the given device nodes, the client unmounts its mounted file systems, then powers the drive off,
 * or ejects it when power-off is not possible. A refusal of both, a busy unmount or an unanswered
 * unmount leaves the drive in place. Nodes that lead to no drive, a missing service and a missing
 * bus all fail without any call. The fake records each call and keeps the list of drives still
 * present.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "platform/udisks2_client.h"
#include "support/fake_udisks2.h"
#include "support/private_bus.h"

namespace vantrel::test {
namespace {

using Calls = std::vector<std::string>;

// The real client against a fake udisks2 service on a private bus, so every call crosses real D-Bus.
class Udisks2ClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }

    void SetUp() override {
        // An empty address means the bus daemon did not start; an ASSERT in SetUp stops the test
        // before its body runs.
        ASSERT_FALSE(bus.address().toStdString().empty()) << "dbus-daemon did not start";
    }

    // Starts the fake on the fixture's bus; the service stays up only while the caller holds the
    // returned pointer.
    std::unique_ptr<FakeUdisks2> Serve(std::vector<FakeBlock> blocks, std::vector<FakeDrive> drives) {
        auto service =
            std::make_unique<FakeUdisks2>(bus.address().toStdString(), std::move(blocks), std::move(drives));
        EXPECT_TRUE(service->running());
        return service;
    }

    PrivateBus bus;

    static inline int argc_ = 1;
    static inline char name_[] = "udisks2_client_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;
};

// A stick with two partitions, one mounted, beside the workstation's own disk.
std::vector<FakeBlock> StickAndSystemDisk(bool busy = false) {
    // The fields read as device, drive, mounted and busy: sdb1 is the stick's only mounted
    // partition, so it alone is unmounted, and loop0 is mounted but has no drive.
    return {{"sda", "SYSTEM", false, false}, {"sda1", "SYSTEM", true, false}, {"sdb", "STICK", false, false},
            {"sdb1", "STICK", true, busy},   {"sdb2", "STICK", false, false}, {"loop0", "", true, false}};
}

TEST_F(Udisks2ClientTest, UnmountsTheDrivesFileSystemsThenPowersItOffOrEjectsIt) {
    struct Case {
        const char* what;
        FakeDrive stick;
        bool removed;
        Calls calls;
    } cases[] = {
        {"powered off", {"STICK", true, false}, true, {"Unmount sdb1", "PowerOff STICK"}},
        {"cannot power off: ejected", {"STICK", false, false}, true, {"Unmount sdb1", "Eject STICK"}},
        {"not authorised",
         {"STICK", true, true},
         false,
         {"Unmount sdb1", "refused PowerOff STICK", "refused Eject STICK"}},
    };
    for (const Case& c : cases) {
        auto service = Serve(StickAndSystemDisk(), {{"SYSTEM"}, c.stick});
        platform::Udisks2Client client(bus.address().toStdString());
        // The whole-disk node /dev/sdb is enough to find the stick's drive.
        EXPECT_EQ(client.EjectDrivesOf({"/dev/sdb"}), c.removed) << c.what;
        EXPECT_EQ(service->calls(), c.calls) << c.what;
        // A removed drive drops out of the fake's list, leaving only SYSTEM.
        EXPECT_EQ(service->drives().size(), c.removed ? 1u : 2u) << c.what;
    }
}

TEST_F(Udisks2ClientTest, ABusyFileSystemVetoesTheEjectionAndLeavesTheDrivePowered) {
    auto service = Serve(StickAndSystemDisk(/*busy=*/true), {{"SYSTEM"}, {"STICK"}});
    platform::Udisks2Client client(bus.address().toStdString());
    // The disk and its partitions all lead to one drive; the busy unmount of sdb1 stops everything
    // before any power-off or eject.
    EXPECT_FALSE(client.EjectDrivesOf({"/dev/sdb", "/dev/sdb1", "/dev/sdb2"}));
    EXPECT_EQ(service->calls(), Calls{"busy Unmount sdb1"});
    EXPECT_EQ(service->drives(), (Calls{"SYSTEM", "STICK"}));
}

// The calls block the exam's windows: a device that hangs holds them a few seconds, not D-Bus's 25.
TEST_F(Udisks2ClientTest, AnUnansweredCallFailsTheEjectionWithinAFewSeconds) {
    std::vector<FakeBlock> blocks = StickAndSystemDisk();
    // Index 3 of StickAndSystemDisk is sdb1, the mounted partition.
    blocks[3].hangs = true;  // sdb1
    auto service = Serve(blocks, {{"SYSTEM"}, {"STICK"}});
    platform::Udisks2Client client(bus.address().toStdString());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client.EjectDrivesOf({"/dev/sdb"}));
    EXPECT_LT(timer.elapsed(), 8000);
    // The unanswered unmount is the only call made; no power-off or eject is tried after it.
    EXPECT_EQ(service->calls(), Calls{"unanswered Unmount sdb1"});
    EXPECT_EQ(service->drives(), (Calls{"SYSTEM", "STICK"}));
}

TEST_F(Udisks2ClientTest, NodesOfNoDriveOrNoServiceAreFailuresWithoutCalls) {
    {
        auto service = Serve(StickAndSystemDisk(), {{"SYSTEM"}, {"STICK"}});
        platform::Udisks2Client client(bus.address().toStdString());
        // An empty list, a node the service does not know and a block device without a drive each
        // give false.
        EXPECT_FALSE(client.EjectDrivesOf({}));
        EXPECT_FALSE(client.EjectDrivesOf({"/dev/sdc"}));
        EXPECT_FALSE(client.EjectDrivesOf({"/dev/loop0"})) << "a block device without a drive";
        EXPECT_TRUE(service->calls().empty());
    }
    // The fake was destroyed at the end of the block above, so the bus now has no udisks2 service.
    platform::Udisks2Client withoutService(bus.address().toStdString());
    EXPECT_FALSE(withoutService.EjectDrivesOf({"/dev/sdb"}));
    platform::Udisks2Client withoutBus("unix:path=/nonexistent/bus");
    EXPECT_FALSE(withoutBus.EjectDrivesOf({"/dev/sdb"}));
}

}  // namespace
}  // namespace vantrel::test
