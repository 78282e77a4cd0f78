/*
 * Moves a finished answer package, passed in as an open descriptor, into the room's collection
 * folder. The package is written under a hidden name, checked as a zip archive, compared byte for
 * byte with the source, and only then renamed into place. The rename never replaces an existing
 * file. An identical file already present counts as delivered, and a different one makes the
 * delivery fail. CollectionFolderReachable lets callers see whether the folder can be written at
 * all.
 */
#include "package_delivery.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"
#include "services/file_compare.h"
#include "services/file_io.h"

namespace vantrel::qorvane {

namespace fs = std::filesystem;

namespace {

// Takes the error code as an argument, so callers must pass errno before any other call can change
// it.
std::runtime_error SystemError(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// Raises when the file cannot be opened as a zip archive with a consistent directory.
void CheckIsArchive(const fs::path& archive, const std::string& name) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the central directory against the entries, so a truncated
    // copy fails here.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        std::string text = name + " is not a zip archive: " + zip_error_strerror(&details);
        zip_error_fini(&details);
        throw std::runtime_error(text);
    }
    // The archive was opened read-only, so it is closed without writing anything.
    zip_discard(zip);
}

bool SameAsFolderCopy(int packageFd, const std::string& name, const fs::path& copy) {
    return SameFileContents(packageFd, "the package " + name, copy);
}

}  // namespace

bool IsPackageName(const std::string& name) {
    // The length check excludes the bare suffix: "_disk.zip" (9 bytes) is refused, and
    // "A12_x_disk.zip" passes.
    return !name.empty() && name.size() <= 255 && name.find('/') == std::string::npos &&
           !name.starts_with(".") && name.ends_with("_disk.zip") && name.size() > std::strlen("_disk.zip");
}

Delivery DeliverPackage(int packageFd, const std::string& name, const fs::path& collectionFolder) {
    if (!IsPackageName(name)) {
        throw std::runtime_error("\"" + name + "\" is not the name of an answer package");
    }
    struct stat info {};
    if (::fstat(packageFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error(name + " is not a regular file");
    }
    // Unlike live copies, an empty file is not refused here; the archive check decides about it.
    if (static_cast<std::uintmax_t>(info.st_size) > MaxPackageBytes) {
        throw std::runtime_error(name + " is larger than any answer package");
    }
    const fs::path target = collectionFolder / name;
    std::error_code error;
    // symlink_status means a link at the target, even a dangling one, counts as an existing file.
    if (fs::exists(fs::symlink_status(target, error))) {
        // A repeated delivery of the same bytes succeeds without writing anything.
        if (SameAsFolderCopy(packageFd, name, target)) {
            return Delivery::AlreadyThere;
        }
        throw std::runtime_error("the collection folder holds a different " + name + "; it is not replaced");
    }
    const fs::path partial = collectionFolder / ("." + name + ".partial-" + std::to_string(::getpid()));
    try {
        CopyDescriptorInto(packageFd, partial);
        // The archive is checked on the copy as stored, not on the source descriptor.
        CheckIsArchive(partial, name);
        if (!SameAsFolderCopy(packageFd, name, partial)) {
            throw std::runtime_error("the copy in " + collectionFolder.string() +
                                     " differs from the package");
        }
        // Never over a file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            throw SystemError("cannot put " + name + " in place", errno);
        }
    } catch (const std::exception&) {
        fs::remove(partial, error);
        throw;
    }
    // Reached only after a successful rename; a failure before it leaves no file behind.
    SyncToDisk(target);
    return Delivery::Delivered;
}

bool CollectionFolderReachable(const fs::path& collectionFolder) {
    std::error_code error;
    // Writing and searching the folder are both needed to create the partial file and rename it.
    return fs::is_directory(collectionFolder, error) && ::access(collectionFolder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace vantrel::qorvane
