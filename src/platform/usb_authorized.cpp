#include "platform/usb_authorized.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/mount_info.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {

bool DeauthorizeUsbDevice(const std::filesystem::path& usbDeviceFolder) {
    const UniqueFd fd(::open((usbDeviceFolder / "authorized").c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return false;
    }
    return ::write(fd.get(), "0", 1) == 1;
}

bool AnyMounted(const std::vector<std::pair<unsigned, unsigned>>& blockDevices,
                const std::filesystem::path& mountInfo) {
    std::ifstream in(mountInfo);
    if (!in) {
        return true;  // unknown counts as mounted: a device is never switched off under a file system
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    return std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& mount) {
        return std::find(blockDevices.begin(), blockDevices.end(), std::pair{mount.major, mount.minor}) !=
               blockDevices.end();
    });
}

}  // namespace vantrel::platform
