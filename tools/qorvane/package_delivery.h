#pragma once

#include <filesystem>
#include <string>

namespace vantrel::qorvane {

// A plain answer package name: no folder part, not hidden, ending in "_disk.zip", at most 255 bytes.
bool IsPackageName(const std::string& name);

enum class Delivery {
    Delivered,     // the package is now in the collection folder
    AlreadyThere,  // the folder held the same bytes under that name
};

// Delivers the package open as packageFd (read from its start) into the collection folder under name:
// the name must be a package name, the file a regular one of at most MaxPackageBytes and a zip archive. It
// is copied under a temporary name, synced, read back from the folder's storage and compared byte for byte
// with the package, and only then renamed to its name and the folder synced. A different file of that name
// in the folder is never replaced: the delivery is refused. Raises std::runtime_error naming the cause; a
// failed delivery leaves no file behind.
Delivery DeliverPackage(int packageFd, const std::string& name,
                        const std::filesystem::path& collectionFolder);

inline constexpr std::uintmax_t MaxPackageBytes = std::uintmax_t{4} << 30;

// True when the collection folder is a folder this program can write into (the share is mounted).
bool CollectionFolderReachable(const std::filesystem::path& collectionFolder);

}  // namespace vantrel::qorvane
