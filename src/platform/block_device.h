#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/mount_info.h"

namespace vantrel::platform {

// Whether the block device major:minor counts as removable: its disk (the device itself, or the disk a
// partition belongs to) has the kernel's "removable" flag set, as USB sticks and card readers do. Nothing
// when the kernel knows no block device with these numbers (a file system without a device of its own).
// Devices stacked on others (device mapper, RAID) answer for themselves, not for the disks beneath.
std::optional<bool> RemovableFlagOf(unsigned major, unsigned minor,
                                    const std::filesystem::path& sysRoot = "/sys");

// The block devices built on the block device major:minor, and those built on them in turn: an unlocked
// encrypted partition, a logical volume, a RAID array. Their file systems live on the device too. Empty when
// nothing is built on it or the kernel knows no such device.
std::vector<std::pair<unsigned, unsigned>> DevicesStackedOn(unsigned major, unsigned minor,
                                                            const std::filesystem::path& sysRoot = "/sys");

// The block devices a mounted file system lives on: the device numbers the mount reports, and the device it
// was mounted from (its source, "/dev/sdb1" or "/dev/mapper/vault", links resolved), since btrfs and other
// file systems report anonymous numbers of their own ("0:52"); for btrfs also every other device of the
// same file system (/sys/fs/btrfs/<uuid>/devices). The mount's own numbers come first.
std::vector<std::pair<unsigned, unsigned>> BackingDevicesOf(const MountEntry& mount,
                                                            const std::filesystem::path& sysRoot = "/sys");

// Whether the mounted file system lives on one of the block devices (BackingDevicesOf).
bool MountUsesAny(const MountEntry& mount, const std::vector<std::pair<unsigned, unsigned>>& blockDevices,
                  const std::filesystem::path& sysRoot = "/sys");

}  // namespace vantrel::platform
