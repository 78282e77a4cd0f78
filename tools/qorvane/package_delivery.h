#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::qorvane {

// The newest answer package ("…_disk.zip") in the paper store folder, by modification time; nothing when
// there is none.
std::optional<std::filesystem::path> NewestAnswerPackage(const std::filesystem::path& paperStore);

// Copies the package into the collection folder under a temporary name, syncs it, checks that the copy
// has the package's size and the same entries with the same CRCs, and only then renames it to the
// package's name and syncs the folder. Raises std::runtime_error naming the cause; a failed delivery
// leaves no file behind in the collection folder. Returns the delivered file.
std::filesystem::path DeliverPackage(const std::filesystem::path& package,
                                     const std::filesystem::path& collectionFolder);

// True when the collection folder is a folder this program can write into (the share is mounted).
bool CollectionFolderReachable(const std::filesystem::path& collectionFolder);

}  // namespace vantrel::qorvane
