/*
 * Reads the kernel's sysfs tree under sysRoot to relate mounts to block devices. A device's folder
 * is found by its major:minor numbers under dev/block, and numbers are read back from each
 * folder's "dev" file. BackingDevicesOf gathers a mount's own numbers, its source device's numbers
 * and, for btrfs, those of every member device; MountUsesAny tests them against a list.
 * DevicesStackedOn follows the "holders" links, and RemovableFlagOf reads the disk's removable
 * flag. Every lookup is relative to sysRoot, so any tree laid out like /sys can be read.
 */
#include "platform/block_device.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace vantrel::platform {

namespace {

std::filesystem::path DeviceFolder(std::pair<unsigned, unsigned> numbers,
                                   const std::filesystem::path& sysRoot) {
    // For example (8, 17) gives sysRoot/dev/block/8:17.
    return sysRoot / "dev" / "block" / (std::to_string(numbers.first) + ":" + std::to_string(numbers.second));
}

// The numbers in a device folder's "dev" file ("253:0").
std::optional<std::pair<unsigned, unsigned>> NumbersIn(const std::filesystem::path& folder) {
    std::ifstream in(folder / "dev");
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    // The separator must be exactly ':'. A missing or unreadable file leaves the stream failed, so
    // the result is nothing rather than 0:0.
    if (in >> major >> colon >> minor && colon == ':') {
        return std::pair{major, minor};
    }
    return std::nullopt;
}

// The kernel name of the device node a mount names as its source ("/dev/sdb1" -> "sdb1",
// "/dev/mapper/vault" -> "dm-0"); empty for sources that are no device path ("tmpfs", "server:/export").
std::string KernelNameOfSource(const std::string& source) {
    if (!source.starts_with("/dev/")) {
        return {};
    }
    std::error_code error;
    // Resolves links such as /dev/mapper/vault to /dev/dm-0, the name sysfs uses. If resolution
    // fails, the unresolved last part ("vault") is used instead.
    const std::filesystem::path node = std::filesystem::weakly_canonical(source, error);
    return (error ? std::filesystem::path(source) : node).filename().string();
}

void AddOnce(std::vector<std::pair<unsigned, unsigned>>& list, std::pair<unsigned, unsigned> numbers) {
    // A linear search that keeps the order in which devices were first seen; the lists hold only a
    // few entries.
    if (std::find(list.begin(), list.end(), numbers) == list.end()) {
        list.push_back(numbers);
    }
}

}  // namespace

std::vector<std::pair<unsigned, unsigned>> BackingDevicesOf(const MountEntry& mount,
                                                            const std::filesystem::path& sysRoot) {
    // The mount's own numbers come first even when they are anonymous ones, such as 0:52, that no
    // block device has.
    std::vector<std::pair<unsigned, unsigned>> devices{{mount.major, mount.minor}};
    const std::string name = KernelNameOfSource(mount.source);
    if (name.empty()) {
        return devices;
    }
    // The source's folder, such as class/block/sdb1, gives its real numbers, such as 8:17, which
    // can differ from the mount's own.
    if (const auto source = NumbersIn(sysRoot / "class" / "block" / name)) {
        AddOnce(devices, *source);
    }
    if (mount.fsType != "btrfs") {
        return devices;
    }
    std::error_code error;
    // Each folder under fs/btrfs is one file system, and its "devices" folder names its members by
    // kernel name. Only the file system listing this source adds its members. A missing folder
    // sets error and ends the loop quietly.
    for (std::filesystem::directory_iterator fs(sysRoot / "fs" / "btrfs", error), end; !error && fs != end;
         fs.increment(error)) {
        const std::filesystem::path members = fs->path() / "devices";
        std::error_code ignored;
        if (!std::filesystem::exists(members / name, ignored)) {
            continue;
        }
        for (std::filesystem::directory_iterator member(members, ignored), last; !ignored && member != last;
             member.increment(ignored)) {
            // Each member entry leads to that device's folder, whose "dev" file gives its numbers.
            if (const auto numbers = NumbersIn(member->path())) {
                AddOnce(devices, *numbers);
            }
        }
    }
    return devices;
}

bool MountUsesAny(const MountEntry& mount, const std::vector<std::pair<unsigned, unsigned>>& blockDevices,
                  const std::filesystem::path& sysRoot) {
    // An empty list is answered without reading sysfs.
    if (blockDevices.empty()) {
        return false;
    }
    const auto listed = [&](std::pair<unsigned, unsigned> numbers) {
        return std::find(blockDevices.begin(), blockDevices.end(), numbers) != blockDevices.end();
    };
    // The mount's own numbers are tried first, so sysfs is read only when they are not listed.
    if (listed({mount.major, mount.minor})) {
        return true;
    }
    const auto backing = BackingDevicesOf(mount, sysRoot);
    return std::any_of(backing.begin(), backing.end(), listed);
}

std::vector<std::pair<unsigned, unsigned>> DevicesStackedOn(unsigned major, unsigned minor,
                                                            const std::filesystem::path& sysRoot) {
    std::vector<std::pair<unsigned, unsigned>> found;
    // pending works as a stack, so the walk is depth-first. found also serves as the visited set,
    // so a device reached along two paths (a RAID array over two partitions) is added and expanded
    // once. The start device itself is never added.
    std::vector<std::filesystem::path> pending{DeviceFolder({major, minor}, sysRoot)};
    while (!pending.empty()) {
        const std::filesystem::path folder = pending.back();
        pending.pop_back();
        std::error_code error;
        // Each entry of "holders" links to the folder of a device built on this one.
        for (std::filesystem::directory_iterator it(folder / "holders", error), end; !error && it != end;
             it.increment(error)) {
            const auto holder = NumbersIn(it->path());
            if (holder && *holder != std::pair{major, minor} &&
                std::find(found.begin(), found.end(), *holder) == found.end()) {
                found.push_back(*holder);
                pending.push_back(it->path());
            }
        }
    }
    return found;
}

std::optional<bool> RemovableFlagOf(unsigned major, unsigned minor, const std::filesystem::path& sysRoot) {
    std::error_code error;
    // canonical resolves the dev/block link to the device's real folder, such as
    // .../block/sdb/sdb1, whose parent is the folder of disk sdb.
    std::filesystem::path device = std::filesystem::canonical(DeviceFolder({major, minor}, sysRoot), error);
    if (error) {
        return std::nullopt;
    }
    // A partition sits in the folder of its disk, and only the disk carries the flag.
    if (std::filesystem::exists(device / "partition", error)) {
        device = device.parent_path();
    }
    std::ifstream flag(device / "removable");
    char value = '0';
    flag >> value;
    // The device exists here, so a missing or unreadable removable file gives false, not nothing;
    // only a read of '1' gives true.
    return flag && value == '1';
}

}  // namespace vantrel::platform
