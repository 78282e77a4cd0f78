#include "platform/usb_storage_eject.h"

#include <algorithm>

#include "platform/block_device.h"
#include "platform/mount_info.h"
#include "platform/usb_authorized.h"

namespace vantrel::platform {

namespace {

// Whether the folder is the mount point or lies below it, compared name by name ("/media/ex" does not
// hold "/media/exam").
bool Holds(const std::filesystem::path& mountPoint, const std::filesystem::path& folder) {
    const std::filesystem::path point = mountPoint.lexically_normal();
    const std::filesystem::path inside = folder.lexically_normal();
    auto p = point.begin();
    auto f = inside.begin();
    for (; p != point.end() && !p->empty(); ++p, ++f) {
        if (f == inside.end() || *p != *f) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool HoldsWorkstationFiles(const std::vector<std::pair<unsigned, unsigned>>& blockNumbers,
                           const std::vector<std::filesystem::path>& folders,
                           const std::filesystem::path& mountInfo, const std::filesystem::path& sysRoot) {
    const std::optional<std::vector<MountEntry>> mounts = ReadMountInfo(mountInfo);
    if (!mounts) {
        return true;  // unknown counts as held: the workstation's own disk is never risked
    }
    return std::any_of(mounts->begin(), mounts->end(), [&](const MountEntry& mount) {
        const bool workstation =
            mount.mountPoint == "/" ||
            std::any_of(folders.begin(), folders.end(), [&](const std::filesystem::path& folder) {
                return folder.is_absolute() && Holds(mount.mountPoint, folder);
            });
        return workstation && MountUsesAny(mount, blockNumbers, sysRoot);
    });
}

bool EjectUsbStorage(const UsbStorage& storage, Udisks2Client& udisks,
                     const std::vector<std::filesystem::path>& protectedFolders,
                     const std::filesystem::path& mountInfo, const std::filesystem::path& sysRoot) {
    // A workstation may start from a USB disk, or keep its exam drive or program there: unmounting its
    // idle file systems (the boot partition) or switching it off would break the workstation under the
    // exam.
    if (HoldsWorkstationFiles(storage.blockNumbers, protectedFolders, mountInfo, sysRoot)) {
        return false;
    }
    if (!storage.blockNodes.empty() && udisks.EjectDrivesOf(storage.blockNodes)) {
        return true;
    }
    // Without udisks2: switch the device off, but never under a mounted file system, whose data would be
    // lost; a mounted stick stays, as a busy one does.
    return !storage.usbDeviceFolder.empty() && !AnyMounted(storage.blockNumbers, mountInfo, sysRoot) &&
           DeauthorizeUsbDevice(storage.usbDeviceFolder);
}

}  // namespace vantrel::platform
