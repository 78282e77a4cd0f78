#pragma once

// Ownership of libzip objects and the text of libzip errors, shared by the archive routines.

#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::zip_detail {

struct ArchiveDiscarder {
    // Reading handles are discarded: nothing is ever written back by a reader.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// libzip's description of an error, including the system error behind it.
std::string ErrorText(zip_error_t* error);

// Opens an archive with the given zip_open flags. Raises ServiceError naming the archive on failure.
ArchivePtr OpenArchive(const std::filesystem::path& archive, int flags);

// Like OpenArchive, but reports failure as a null pointer and fills errorText.
ArchivePtr TryOpenArchive(const std::filesystem::path& archive, int flags, std::string& errorText);

}  // namespace vantrel::zip_detail
