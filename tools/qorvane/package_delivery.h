#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::qorvane {

// The answer packages ("…_disk.zip") of the paper store folder, by name. Hidden files (the client's
// packages while it writes them) are not packages.
std::vector<std::filesystem::path> AnswerPackages(const std::filesystem::path& paperStore);

// True when the collection folder holds the package as the same complete file: the same name and the same
// bytes, read back from the folder's storage. A copy damaged anywhere, or one that cannot be read, is not.
bool AlreadyDelivered(const std::filesystem::path& package, const std::filesystem::path& collectionFolder);

// Checks that the package is a zip archive, copies it into the collection folder under a temporary name,
// syncs it, reads the copy back and compares it byte for byte with the package, and only then renames it to
// the package's name and syncs the folder. Raises std::runtime_error naming the cause; a failed delivery
// leaves no file behind in the collection folder. Returns the delivered file.
std::filesystem::path DeliverPackage(const std::filesystem::path& package,
                                     const std::filesystem::path& collectionFolder);

// What one delivery round did: the packages it copied, and one line per package it could not deliver.
struct DeliveryReport {
    std::vector<std::filesystem::path> delivered;
    std::vector<std::string> failures;
};

// Delivers every answer package of the paper store that the collection folder does not hold yet as the
// same complete file. The exam client does not say which package is the examinee's, so the one it has just
// made is among these whatever the packages' file times; a package that fails does not keep the others
// from being delivered. A paper store without any package is a failure.
DeliveryReport DeliverMissingPackages(const std::filesystem::path& paperStore,
                                      const std::filesystem::path& collectionFolder);

// True when the collection folder is a folder this program can write into (the share is mounted).
bool CollectionFolderReachable(const std::filesystem::path& collectionFolder);

}  // namespace vantrel::qorvane
