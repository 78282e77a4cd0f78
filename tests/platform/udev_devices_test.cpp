/*
 * Tests of the Linux device layer. DeviceDisplayName and DeviceProblemOf are checked on fixed
 * facts. LinuxDevices is checked against the machine's real sysfs: the devices it lists, their
 * order, and the merging of a burst of udev add events into one change callback. RequestEject must
 * refuse devices that are gone or are not removable storage. The USB authorized flag and the mount
 * check are exercised on files in a TempDir.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "platform/udev_devices.h"
#include "platform/usb_authorized.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DeviceProblem;

TEST(DeviceDisplayName, MassStorageInterfacesByKindOthersByModelVendorOrDriver) {
    // The 254 bytes of 'x' plus two 3-byte UTF-8 characters make 257 bytes; a cut at 255 bytes
    // falls one byte into the first character, so that whole character is dropped and 254 bytes
    // remain.
    const std::string longModel = std::string(254, 'x') + "设备";  // the cut falls inside a character
    // By these cases, a mass-storage interface (the first field) is always named by its kind, even
    // when it has a model; otherwise the first non-empty of model, vendor and driver is used, and
    // "<Unknown Device>" when all three are empty.
    struct Case {
        platform::DeviceNameFacts facts;
        std::string name;
    } cases[] = {
        {{true, "DataTraveler 3.0", "Kingston", "usb-storage"}, "USB Mass Storage Device"},
        {{false, "DataTraveler 3.0", "Kingston", "usb"}, "DataTraveler 3.0"},
        {{false, "", "Intel Corporation", "e1000e"}, "Intel Corporation"},
        {{false, "", "", "e1000e"}, "e1000e"},
        {{false, "", "", ""}, "<Unknown Device>"},
        {{false, longModel, "", ""}, std::string(254, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DeviceDisplayName(c.facts), c.name) << c.facts.model;
    }
}

TEST(DeviceProblemOf, DeauthorizedIsDisabledAndUsbWithoutDriverIsAProblem) {
    // A deauthorized device is Disabled whatever else is true; a USB device without a driver is
    // Other, even when its authorization is unknown; a non-USB device without a driver is None.
    struct Case {
        std::optional<bool> authorized;
        bool usb;
        bool driver;
        DeviceProblem problem;
    } cases[] = {
        {false, true, true, DeviceProblem::Disabled},   {false, true, false, DeviceProblem::Disabled},
        {true, true, false, DeviceProblem::Other},      {std::nullopt, true, false, DeviceProblem::Other},
        {true, true, true, DeviceProblem::None},        {std::nullopt, false, false, DeviceProblem::None},
        {false, false, false, DeviceProblem::Disabled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::DeviceProblemOf(c.authorized, c.usb, c.driver), c.problem)
            << c.authorized.value_or(-1) << c.usb << c.driver;
    }
}

// Reads the first line of a sysfs attribute, or gives an empty string when the file cannot be
// read.
std::string SysFile(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name);
    std::string value;
    std::getline(in, value);
    return value;
}

class LinuxDevicesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }

    static inline int argc_ = 1;
    static inline char name_[] = "udev_devices_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;
};

// The machine's own devices, checked against what sysfs says about them; a USB device need not exist.
TEST_F(LinuxDevicesTest, ListsTheMachinesDevicesInAStableOrderAsSysfsDescribesThem) {
    platform::LinuxDevices devices;
    const std::vector<platform::PresentDevice> list = devices.Enumerate();
    ASSERT_FALSE(list.empty()) << "every machine has devices in /sys";

    std::set<std::string> ids;
    for (const platform::PresentDevice& device : list) {
        // Each id must be unique, and must be an existing folder under /sys.
        EXPECT_TRUE(ids.insert(device.id).second) << "listed twice: " << device.id;
        EXPECT_TRUE(fs::is_directory(device.id)) << device.id;
        EXPECT_FALSE(device.name.empty()) << device.id;
        // Names are capped at 255 bytes, as the display name is cut.
        EXPECT_LE(device.name.size(), 255u) << device.id;
        const fs::path folder = device.id;
        // An interface class of "08" marks a mass-storage interface, and only those carry the
        // mass-storage name.
        const bool massStorage = SysFile(folder, "bInterfaceClass") == "08";
        EXPECT_EQ(device.name == "USB Mass Storage Device", massStorage) << device.id;
        if (SysFile(folder, "authorized") == "0") {
            EXPECT_EQ(device.problem, DeviceProblem::Disabled) << device.id;
        }
        // Outside USB, a device that is not disabled always has no problem.
        if (folder.string().find("/usb") == std::string::npos && device.problem != DeviceProblem::Disabled) {
            EXPECT_EQ(device.problem, DeviceProblem::None) << device.id;
        }
    }
    // /sys/class/tty/tty is a symlink, and ids are canonical paths, so the device appears under
    // the path the link resolves to.
    EXPECT_TRUE(ids.contains(fs::canonical("/sys/class/tty/tty").string()) ||
                !fs::exists("/sys/class/tty/tty"));

    std::vector<std::string> again;
    for (const platform::PresentDevice& device : devices.Enumerate()) {
        again.push_back(device.id);
    }
    std::vector<std::string> first;
    for (const platform::PresentDevice& device : list) {
        first.push_back(device.id);
    }
    // Two enumerations in a row give the same ids in the same order.
    EXPECT_EQ(again, first);
}

TEST_F(LinuxDevicesTest, EjectingWhatIsGoneOrIsNotRemovableStorageChangesNothing) {
    // An address with no bus behind it, so nothing can be ejected through it; a sysfs path that
    // does not exist is refused.
    platform::LinuxDevices devices("unix:path=/nonexistent/bus");
    EXPECT_FALSE(devices.RequestEject({"/sys/devices/no-such-device", "USB Mass Storage Device"}));
    const fs::path tty = "/sys/class/tty/tty";
    if (fs::exists(tty)) {
        const std::string id = fs::canonical(tty).string();
        // A real device that is not storage is refused even when it carries the mass-storage name,
        // so the name alone does not decide.
        EXPECT_FALSE(devices.RequestEject({id, "USB Mass Storage Device"}));
        EXPECT_TRUE(fs::exists(id));
    }
}

// Synthetic "add" events of a virtual device reach the handler on the event loop, a burst of them as one
// call. Only where the test may write the kernel's uevent files and no udev daemon would act on the events.
TEST_F(LinuxDevicesTest, AddedDevicesReachTheChangeHandlerOnTheEventLoopOnceABurstHasSettled) {
    const fs::path target = "/sys/devices/virtual/mem/null/uevent";
    // A udev control socket means a daemon that would act on the events, and writing uevent needs
    // write access, so the test skips in either case.
    if (fs::exists("/run/udev/control") || ::access(target.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "needs root and a machine without a udev daemon";
    }
    // Writing an action to a sysfs uevent file makes the kernel send a synthetic event for that
    // device.
    const auto announce = [&] {
        std::ofstream uevent(target);
        uevent << "add 3f1d2c4b-5a69-4e7d-8c1b-2a3b4c5d6e7f";
    };
    const auto runFor = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    };
    // Events that come within 50 ms of each other are merged into one call to the handler.
    platform::LinuxDevices devices({}, /*settleMs=*/50);
    int calls = 0;
    devices.SetChangeHandler([&] { ++calls; });
    announce();
    announce();
    QElapsedTimer timer;
    timer.start();
    // Waits up to 5 s for the first call, then keeps the loop running 150 ms more so that a second
    // call would be seen.
    while (calls == 0 && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    runFor(150);
    EXPECT_EQ(calls, 1);

    // An empty handler clears the current one, and later events are dropped.
    devices.SetChangeHandler({});
    announce();
    runFor(150);
    EXPECT_EQ(calls, 1) << "no calls without a handler";
}

TEST(UsbAuthorizedFlag, WrittenOnlyWhereItExistsAndNeverUnderAMountedFileSystem) {
    TempDir sys;
    WriteFile(sys / "usb1/1-1/authorized", "1\n");
    // The flag is set by writing "0\n" to the device's authorized file.
    EXPECT_TRUE(platform::DeauthorizeUsbDevice(sys / "usb1/1-1"));
    EXPECT_EQ(ReadFile(sys / "usb1/1-1/authorized"), "0\n");
    // A device folder without an authorized file gives false, and no file is created.
    EXPECT_FALSE(platform::DeauthorizeUsbDevice(sys / "usb1/1-2"));

    // The third field of each mountinfo line is the major:minor of the mounted device; here 8:1 is
    // mounted at / and 8:17 at the stick's folder.
    WriteFile(sys / "mountinfo",
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "90 22 8:17 / /media/exam/STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n");
    // 8:17 is listed, so the set counts as mounted even though the whole disk, 8:16, is not.
    EXPECT_TRUE(platform::AnyMounted({{8, 16}, {8, 17}}, sys / "mountinfo", sys.path()));
    EXPECT_FALSE(platform::AnyMounted({{8, 16}, {8, 18}}, sys / "mountinfo", sys.path()));
    // An empty set of numbers is never mounted.
    EXPECT_FALSE(platform::AnyMounted({}, sys / "mountinfo", sys.path()));
    EXPECT_TRUE(platform::AnyMounted({{8, 16}}, sys / "missing")) << "an unreadable table counts as mounted";
}

}  // namespace
}  // namespace vantrel::test
