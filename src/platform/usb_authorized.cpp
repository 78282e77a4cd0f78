/*
 * Switches a USB device off by writing its sysfs authorization flag, and reads the mount table to
 * tell whether given block devices still carry a mounted file system.
 */
#include "platform/usb_authorized.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/block_device.h"
#include "platform/mount_info.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {

bool DeauthorizeUsbDevice(const std::filesystem::path& usbDeviceFolder) {
    // O_NOFOLLOW refuses an "authorized" entry that is a symbolic link, and O_CLOEXEC keeps the
    // descriptor from programs started later; UniqueFd closes it on every return.
    const UniqueFd fd(::open((usbDeviceFolder / "authorized").c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return false;
    }
    return ::write(fd.get(), "0", 1) == 1;
}

bool AnyMounted(const std::vector<std::pair<unsigned, unsigned>>& blockDevices,
                const std::filesystem::path& mountInfo, const std::filesystem::path& sysRoot) {
    const std::optional<std::vector<MountEntry>> mounts = ReadMountInfo(mountInfo);
    if (!mounts) {
        return true;  // unknown counts as mounted: a device is never switched off under a file system
    }
    return std::any_of(mounts->begin(), mounts->end(),
                       [&](const MountEntry& mount) { return MountUsesAny(mount, blockDevices, sysRoot); });
}

}  // namespace vantrel::platform
