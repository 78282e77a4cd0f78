#pragma once

#include <filesystem>
#include <utility>
#include <vector>

namespace vantrel::platform {

// Switches a USB device off by writing 0 to its "authorized" flag (the folder is the device's sysfs folder):
// the kernel unbinds its drivers and removes its interfaces, as if it had been pulled out, and leaves it so
// until it is plugged in again. Only root may. True when the flag was written.
bool DeauthorizeUsbDevice(const std::filesystem::path& usbDeviceFolder);

// Whether any of the block devices (major, minor) carries a mounted file system, by the mount table and the
// devices each mount lives on (BackingDevicesOf: a btrfs one too); true when the table cannot be read.
bool AnyMounted(const std::vector<std::pair<unsigned, unsigned>>& blockDevices,
                const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                const std::filesystem::path& sysRoot = "/sys");

}  // namespace vantrel::platform
