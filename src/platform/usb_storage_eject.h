#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/udisks2_client.h"

namespace vantrel::platform {

// The storage a USB device carries, as its ejection sees it.
struct UsbStorage {
    std::filesystem::path usbDeviceFolder;  // the USB device's sysfs folder; empty when there is none
    std::vector<std::string> blockNodes;    // its disks and partitions: "/dev/sdb", "/dev/sdb1"
    // (major, minor) of those, and of the devices built on them (an unlocked encrypted partition, a logical
    // volume), whose file systems live on the drive too.
    std::vector<std::pair<unsigned, unsigned>> blockNumbers;
};

// Whether a file system of the block devices is mounted at "/" or at a folder that is, or holds, one of the
// folders (absolute, without links): storage the workstation runs from. A file system counts by the devices
// it lives on (BackingDevicesOf: a btrfs one too). True when the mount table cannot be read.
bool HoldsWorkstationFiles(const std::vector<std::pair<unsigned, unsigned>>& blockNumbers,
                           const std::vector<std::filesystem::path>& folders,
                           const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                           const std::filesystem::path& sysRoot = "/sys");

// Removes the storage through udisks2, or else switches the USB device off where no file system of it is
// mounted. Storage the workstation runs from (HoldsWorkstationFiles with the protected folders) is never
// touched: false, without a call. True when the storage went away.
bool EjectUsbStorage(const UsbStorage& storage, Udisks2Client& udisks,
                     const std::vector<std::filesystem::path>& protectedFolders,
                     const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                     const std::filesystem::path& sysRoot = "/sys");

}  // namespace vantrel::platform
