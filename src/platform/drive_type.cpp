#include "platform/drive_type.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/block_device.h"
#include "platform/mount_info.h"

namespace vantrel::platform {
namespace {

// File-system magic numbers of statfs (the kernel's linux/magic.h).
constexpr std::array<std::uint32_t, 10> NetworkMagics = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x564C,      // NCP
};
constexpr std::uint32_t IsoMagic = 0x9660;
constexpr std::uint32_t UdfMagic = 0x15013346;
constexpr std::uint32_t FuseMagic = 0x65735546;

// FUSE subtypes of network clients ("fuse.sshfs" in mountinfo).
constexpr std::array<std::string_view, 13> NetworkFuseTypes = {
    "sshfs", "rclone",    "s3fs",      "gcsfuse", "curlftpfs", "smbnetfs", "gvfsd-fuse",
    "davfs", "glusterfs", "ceph-fuse", "goofys",  "blobfuse",  "juicefs",
};

bool Contains(const auto& list, const auto& value) {
    for (const auto& item : list) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

bool IsNetworkFuse(const std::optional<MountEntry>& mount) {
    if (!mount) {
        return false;
    }
    constexpr std::string_view prefix = "fuse.";
    const std::string_view type = mount->fsType;
    return type.starts_with(prefix) && Contains(NetworkFuseTypes, type.substr(prefix.size()));
}

// The removable flag of the device holding the file system: its own device numbers when they name a
// block device, otherwise the device it was mounted from (btrfs subvolumes and FUSE block file systems
// report device numbers of their own).
bool IsOnRemovableDisk(dev_t device, const std::optional<MountEntry>& mount) {
    MountEntry own;
    own.major = major(device);
    own.minor = minor(device);
    const MountEntry& entry = mount ? *mount : own;
    for (const auto& [deviceMajor, deviceMinor] : BackingDevicesOf(entry)) {
        if (const std::optional<bool> flag = RemovableFlagOf(deviceMajor, deviceMinor)) {
            return *flag;
        }
    }
    return false;
}

}  // namespace

DriveType DriveTypeOfFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return DriveType::NoRootDir;
    }
    struct statfs fileSystem {};
    if (::statfs(folder.c_str(), &fileSystem) != 0) {
        return DriveType::Unknown;
    }
    const auto magic = static_cast<std::uint32_t>(static_cast<unsigned long>(fileSystem.f_type));
    if (Contains(NetworkMagics, magic)) {
        return DriveType::Remote;
    }
    if (magic == IsoMagic || magic == UdfMagic) {
        return DriveType::CdRom;
    }
    const std::optional<MountEntry> mount = MountOfDevice(major(info.st_dev), minor(info.st_dev));
    if (magic == FuseMagic && IsNetworkFuse(mount)) {
        return DriveType::Remote;
    }
    return IsOnRemovableDisk(info.st_dev, mount) ? DriveType::Removable : DriveType::Fixed;
}

}  // namespace vantrel::platform
