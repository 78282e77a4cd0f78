#pragma once

#include <filesystem>
#include <optional>

namespace vantrel::platform {

// Whether the block device major:minor counts as removable: its disk (the device itself, or the disk a
// partition belongs to) has the kernel's "removable" flag set, as USB sticks and card readers do. Nothing
// when the kernel knows no block device with these numbers (a file system without a device of its own).
// Devices stacked on others (device mapper, RAID) answer for themselves, not for the disks beneath.
std::optional<bool> RemovableFlagOf(unsigned major, unsigned minor,
                                    const std::filesystem::path& sysRoot = "/sys");

}  // namespace vantrel::platform
