#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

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

}  // namespace vantrel::platform
