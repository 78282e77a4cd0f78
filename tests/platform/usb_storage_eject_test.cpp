#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "platform/usb_authorized.h"
#include "platform/usb_storage_eject.h"
#include "support/fake_udisks2.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

using Numbers = std::vector<std::pair<unsigned, unsigned>>;
using Folders = std::vector<std::filesystem::path>;

// A workstation started from a USB disk sdb (EFI partition sdb1, system sdb2 behind an encrypted volume
// 253:0), with a stick sdc and a data disk sdd on which nothing of the workstation lies.
constexpr const char* WorkstationMounts =
    "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/root rw\n"
    "23 22 8:17 / /boot/efi rw,relatime shared:2 - vfat /dev/sdb1 rw\n"
    "90 22 8:33 / /media/exam/STICK rw,nosuid shared:50 - vfat /dev/sdc1 rw\n"
    "91 22 8:49 / /media/exam/DATA\\040DISK rw,nosuid shared:51 - ext4 /dev/sdd1 rw\n";

TEST(HoldsWorkstationFiles, TheRootFileSystemAndMountsAtOrAboveAProtectedFolder) {
    TempDir dir;
    WriteFile(dir / "mountinfo", WorkstationMounts);
    struct Case {
        const char* what;
        Numbers numbers;
        Folders folders;
        bool held;
    } cases[] = {
        {"a stick", {{8, 32}, {8, 33}}, {"/srv/exam", "/opt/vantrel"}, false},
        {"the disk under /", {{8, 16}, {8, 17}, {8, 18}, {253, 0}}, {}, true},
        {"the exam drive's file system", {{8, 33}}, {"/media/exam/STICK"}, true},
        {"below the mount point", {{8, 33}}, {"/media/exam/STICK/exam/"}, true},
        {"a name that only begins alike", {{8, 33}}, {"/media/exam/STICK2/exam"}, false},
        {"above the mount point", {{8, 49}}, {"/media/exam"}, false},
        {"an escaped blank", {{8, 49}}, {"/media/exam/DATA DISK/vantrel"}, true},
        {"no block devices", {}, {"/media/exam/STICK"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HoldsWorkstationFiles(c.numbers, c.folders, dir / "mountinfo", dir.path()),
                  c.held)
            << c.what;
    }
    EXPECT_TRUE(platform::HoldsWorkstationFiles({{8, 33}}, {}, dir / "missing"))
        << "an unreadable table counts as held";
}

// btrfs reports anonymous device numbers ("0:45") of its own; the devices it lives on are its source and,
// for a file system over several devices, the members sysfs lists. Here the system is btrfs on the USB disk
// sdb (sdb2), and the exam drive a btrfs over sdc1 and sdd1.
TEST(HoldsWorkstationFiles, FileSystemsWithAnonymousDeviceNumbersCountByTheirDevices) {
    TempDir sys;
    WriteFile(sys / "mountinfo",
              "22 1 0:45 /@ / rw,relatime shared:1 - btrfs /dev/sdb2 rw,subvol=/@\n"
              "23 22 8:17 / /boot/efi rw,relatime shared:2 - vfat /dev/sdb1 rw\n"
              "24 22 0:46 / /srv/exam rw,relatime shared:3 - btrfs /dev/sdc1 rw\n"
              "25 22 0:47 / /tmp rw shared:4 - tmpfs tmpfs rw\n");
    for (const auto& [name, numbers] :
         {std::pair{"sdb2", "8:18\n"}, {"sdc1", "8:33\n"}, {"sdd1", "8:49\n"}, {"sde1", "8:65\n"}}) {
        WriteFile(sys / "class/block" / name / "dev", numbers);
    }
    WriteFile(sys / "fs/btrfs/4c1f7e2a-exam/devices/sdc1/dev", "8:33\n");
    WriteFile(sys / "fs/btrfs/4c1f7e2a-exam/devices/sdd1/dev", "8:49\n");
    const Folders exam = {"/srv/exam"};
    struct Case {
        const char* what;
        Numbers numbers;
        bool held;
        bool mounted;
    } cases[] = {
        {"the system disk, through the source of /", {{8, 16}, {8, 18}}, true, true},
        {"the disk of the exam drive's source", {{8, 32}, {8, 33}}, true, true},
        {"the disk of the exam drive's other member", {{8, 48}, {8, 49}}, true, true},
        {"a stick with nothing mounted", {{8, 64}, {8, 65}}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HoldsWorkstationFiles(c.numbers, exam, sys / "mountinfo", sys.path()), c.held)
            << c.what;
        EXPECT_EQ(platform::AnyMounted(c.numbers, sys / "mountinfo", sys.path()), c.mounted) << c.what;
    }
}

class UsbStorageEjectTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }

    UsbStorageEjectTest() {
        WriteFile(sys / "mountinfo", WorkstationMounts);
        WriteFile(sys / "usb1/1-1/authorized", "1\n");
    }

    PrivateBus bus;
    TempDir sys;

    static inline int argc_ = 1;
    static inline char name_[] = "usb_storage_eject_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;
};

// The workstation's own USB disk is left alone, its idle EFI partition included, while a stick beside it
// goes; neither udisks2 nor the USB device's flag is touched for the disk.
TEST_F(UsbStorageEjectTest, TheDiskTheWorkstationRunsFromIsNeverTouched) {
    FakeUdisks2 service(bus.address().toStdString(),
                        {{"sdb", "SYSTEM"},
                         {"sdb1", "SYSTEM", true},
                         {"sdb2", "SYSTEM"},
                         {"sdc", "STICK"},
                         {"sdc1", "STICK", true}},
                        {{"SYSTEM"}, {"STICK"}});
    ASSERT_TRUE(service.running());
    platform::Udisks2Client udisks(bus.address().toStdString());
    const Folders folders = {"/srv/exam", "/opt/vantrel"};

    const platform::UsbStorage system{
        sys / "usb1/1-1", {"/dev/sdb", "/dev/sdb1", "/dev/sdb2"}, {{8, 16}, {8, 17}, {8, 18}, {253, 0}}};
    EXPECT_FALSE(platform::EjectUsbStorage(system, udisks, folders, sys / "mountinfo", sys.path()));
    EXPECT_TRUE(service.calls().empty());
    EXPECT_EQ(ReadFile(sys / "usb1/1-1/authorized"), "1\n");

    const platform::UsbStorage stick{sys / "usb1/1-2", {"/dev/sdc", "/dev/sdc1"}, {{8, 32}, {8, 33}}};
    EXPECT_TRUE(platform::EjectUsbStorage(stick, udisks, folders, sys / "mountinfo", sys.path()));
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"Unmount sdc1", "PowerOff STICK"}));
    EXPECT_EQ(service.drives(), std::vector<std::string>{"SYSTEM"});
}

}  // namespace
}  // namespace vantrel::test
