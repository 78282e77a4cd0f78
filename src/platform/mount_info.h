#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// One line of /proc/self/mountinfo: the device numbers of the mounted file system, its type ("ext4",
// "fuse.sshfs") and its source ("/dev/sdb1", "server:/export"). Escaped blanks (\040) are decoded.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Lines that do not have the mountinfo shape are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The whole mount table; nothing when the file cannot be read.
std::optional<std::vector<MountEntry>> ReadMountInfo(
    const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

// The first mount of the file system with the given device numbers, or nothing when the file cannot be
// read or names no such mount.
std::optional<MountEntry> MountOfDevice(unsigned major, unsigned minor,
                                        const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

}  // namespace vantrel::platform
