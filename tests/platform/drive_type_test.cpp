/*
 * Checks the helpers that describe a mounted device. ParseMountInfo turns mountinfo text into
 * entries, and MountOfDevice finds the entry for a major:minor pair on the running system.
 * RemovableFlagOf and DevicesStackedOn walk a sysfs-shaped tree whose root is passed as the last
 * argument. The sysfs tests build that tree in a temporary folder, with small files and relative
 * symlinks under dev/block, so the functions resolve links as they would under /sys without real
 * hardware.
 */
#include "platform/drive_type.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <optional>

#include "platform/block_device.h"
#include "platform/mount_info.h"
#include "support/temp_dir.h"

namespace vantrel::platform {
namespace {

// Five lines go in and three entries come out. The line with no fields and the line that ends
// right after the dash are dropped, so an entry needs a filesystem type and a source after the
// separator.
TEST(MountInfo, ReadsDeviceTypeAndSourceBehindTheOptionalFields) {
    // The second line carries two optional fields, shared:44 and master:2, before the dash. The
    // type and source therefore have to be found from the dash, not from a fixed column.
    const std::vector<MountEntry> entries = ParseMountInfo(
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "77 28 8:17 / /media/usb\\040stick rw,nosuid shared:44 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "not a mount line\n"
        "90 28 0:52 / /mnt/remote rw - fuse.sshfs exam@server:/drive rw,user_id=1000\n"
        "91 28 0:53 /sub /mnt/short rw -\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].fsType, "ext4");
    // Major and minor are split from the third column, 8:17.
    EXPECT_EQ(entries[1].major, 8u);
    EXPECT_EQ(entries[1].minor, 17u);
    // The \040 escape in the mount point is decoded to a space.
    EXPECT_EQ(entries[1].mountPoint, "/media/usb stick");
    EXPECT_EQ(entries[1].fsType, "vfat");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[2].fsType, "fuse.sshfs");
    // The source keeps its at-sign and colon, taken as written up to the next space.
    EXPECT_EQ(entries[2].source, "exam@server:/drive");
}

TEST(MountInfo, FindsTheMountOfARealFolder) {
    const test::TempDir temp;
    struct stat info {};
    ASSERT_EQ(::stat(temp.path().c_str(), &info), 0);
    if (!std::filesystem::exists("/proc/self/mountinfo")) {
        GTEST_SKIP() << "no /proc/self/mountinfo";
    }
    // major() and minor() split st_dev into the two numbers that mountinfo lists in its third
    // column.
    const std::optional<MountEntry> mount = MountOfDevice(major(info.st_dev), minor(info.st_dev));
    ASSERT_TRUE(mount.has_value());
    EXPECT_FALSE(mount->fsType.empty());
}

// A small copy of the kernel's device folders: a USB stick sdb with partition sdb1 and a fixed disk sda
// with partition sda1, reached through dev/block/<major>:<minor> links as in /sys.
TEST(BlockDevice, ThePartitionOfARemovableDiskIsRemovable) {
    const test::TempDir sys;
    const std::filesystem::path usb = sys / "devices/pci0/usb1/1-1/host6/block/sdb";
    const std::filesystem::path ata = sys / "devices/pci0/ata1/host0/block/sda";
    // Only whole disks carry a removable file, and partition folders hold just a partition marker.
    // Since 8:17 is still expected to be removable, the flag of a partition has to come from its
    // parent disk's folder.
    test::WriteFile(usb / "removable", "1\n");
    test::WriteFile(usb / "sdb1/partition", "1\n");
    test::WriteFile(ata / "removable", "0\n");
    test::WriteFile(ata / "sda1/partition", "1\n");
    std::filesystem::create_directories(sys / "dev/block");
    // Links are relative, as in /sys: two levels up from dev/block reaches the tree root.
    std::filesystem::create_directory_symlink("../../devices/pci0/usb1/1-1/host6/block/sdb",
                                              sys / "dev/block/8:16");
    std::filesystem::create_directory_symlink("../../devices/pci0/usb1/1-1/host6/block/sdb/sdb1",
                                              sys / "dev/block/8:17");
    std::filesystem::create_directory_symlink("../../devices/pci0/ata1/host0/block/sda/sda1",
                                              sys / "dev/block/8:1");

    EXPECT_EQ(RemovableFlagOf(8, 16, sys.path()), true);
    EXPECT_EQ(RemovableFlagOf(8, 17, sys.path()), true);
    // sda1 sits under a disk whose removable file says 0, which gives false rather than no answer.
    EXPECT_EQ(RemovableFlagOf(8, 1, sys.path()), false);
    // 0:52 has no link under dev/block, so nothing can be read and the result is empty rather than
    // false.
    EXPECT_EQ(RemovableFlagOf(0, 52, sys.path()), std::nullopt);
}

// An encrypted partition sdb2 unlocked as dm-0, with a logical volume dm-1 on it; each holder is linked from
// the "holders" folder of the device beneath, as in /sys.
TEST(BlockDevice, DevicesStackedOnAPartitionAreFoundThroughItsHolders) {
    const test::TempDir sys;
    const std::filesystem::path disk = sys / "devices/pci0/usb1/1-1/host6/block/sdb";
    const std::filesystem::path virt = sys / "devices/virtual/block";
    // Each device folder holds a dev file with its major:minor, and this is how a holder found
    // through a link is turned back into numbers.
    test::WriteFile(disk / "sdb1/dev", "8:17\n");
    test::WriteFile(disk / "sdb2/dev", "8:18\n");
    test::WriteFile(virt / "dm-0/dev", "253:0\n");
    test::WriteFile(virt / "dm-1/dev", "253:1\n");
    std::filesystem::create_directories(disk / "sdb1/holders");
    std::filesystem::create_directories(disk / "sdb2/holders");
    std::filesystem::create_directories(virt / "dm-0/holders");
    // From sdb2/holders, eight levels up reach devices, and the link then goes down into
    // virtual/block/dm-0.
    std::filesystem::create_directory_symlink("../../../../../../../../virtual/block/dm-0",
                                              disk / "sdb2/holders/dm-0");
    // dm-1 is linked only from dm-0's holders, so finding it from sdb2 means following holders of
    // holders.
    std::filesystem::create_directory_symlink("../../dm-1", virt / "dm-0/holders/dm-1");
    std::filesystem::create_directories(sys / "dev/block");
    std::filesystem::create_directory_symlink("../../devices/pci0/usb1/1-1/host6/block/sdb/sdb1",
                                              sys / "dev/block/8:17");
    std::filesystem::create_directory_symlink("../../devices/pci0/usb1/1-1/host6/block/sdb/sdb2",
                                              sys / "dev/block/8:18");

    using Numbers = std::vector<std::pair<unsigned, unsigned>>;
    // The nearer holder comes first: dm-0 before dm-1.
    EXPECT_EQ(DevicesStackedOn(8, 18, sys.path()), (Numbers{{253, 0}, {253, 1}}));
    // sdb1 has an empty holders folder, which gives an empty list.
    EXPECT_EQ(DevicesStackedOn(8, 17, sys.path()), Numbers{});
    // An unknown device gives an empty list, not an error.
    EXPECT_EQ(DevicesStackedOn(0, 52, sys.path()), Numbers{});
}

}  // namespace
}  // namespace vantrel::platform
