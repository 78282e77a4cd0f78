#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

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
        EXPECT_EQ(platform::HoldsWorkstationFiles(c.numbers, c.folders, dir / "mountinfo"), c.held) << c.what;
    }
    EXPECT_TRUE(platform::HoldsWorkstationFiles({{8, 33}}, {}, dir / "missing"))
        << "an unreadable table counts as held";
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
    EXPECT_FALSE(platform::EjectUsbStorage(system, udisks, folders, sys / "mountinfo"));
    EXPECT_TRUE(service.calls().empty());
    EXPECT_EQ(ReadFile(sys / "usb1/1-1/authorized"), "1\n");

    const platform::UsbStorage stick{sys / "usb1/1-2", {"/dev/sdc", "/dev/sdc1"}, {{8, 32}, {8, 33}}};
    EXPECT_TRUE(platform::EjectUsbStorage(stick, udisks, folders, sys / "mountinfo"));
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"Unmount sdc1", "PowerOff STICK"}));
    EXPECT_EQ(service.drives(), std::vector<std::string>{"SYSTEM"});
}

}  // namespace
}  // namespace vantrel::test
