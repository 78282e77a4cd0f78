/*
 * Decides whether a folder is a mount point by comparing its stat device number with that of its
 * parent folder.
 */
#include "platform/mount_point.h"

#include <sys/stat.h>

namespace vantrel::platform {

bool IsMountPoint(const std::filesystem::path& folder) {
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode) ||
        ::stat((folder / "..").c_str(), &parent) != 0) {
        return false;
    }
    // The root folder is its own parent, with the same inode, so it also counts as a mount point.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace vantrel::platform
