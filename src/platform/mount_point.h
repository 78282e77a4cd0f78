#pragma once

#include <filesystem>

namespace vantrel::platform {

// True when a file system is mounted right at folder (its device differs from its parent's), as a
// removable medium is at its mount folder. An empty mount folder without a medium is a plain folder of the
// file system around it and gives false.
bool IsMountPoint(const std::filesystem::path& folder);

}  // namespace vantrel::platform
