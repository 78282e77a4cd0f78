#pragma once

// Entry names of archives: how stored names are read, checked before extraction and built when writing.

#include <zip.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::zip_detail {

// The stored name of an entry as UTF-8. Names that are not UTF-8 come from Windows tools of the room and
// are read as GBK; bytes that are neither fall back to libzip's reading (code page 437).
std::string DecodedEntryName(zip_t* archive, zip_uint64_t index);

// Folder entries end in a separator; archives made on Windows may use "\" for it.
bool IsFolderEntryName(std::string_view name);

// The name with every "\" turned into "/".
std::string WithForwardSlashes(std::string_view name);

// Why extraction refuses a name that could leave the destination ("has an absolute path", "names a drive",
// "leads out of the destination folder (\"..\")"), or empty when the name stays below it.
std::string_view UnsafeEntryNameReason(std::string_view entryName);

// Where an entry goes below the destination folder: "/" and "\" separate parts, "." and empty parts are
// dropped. Raises ServiceError naming the archive and the entry when the name could leave the destination:
// an absolute name ("/x", "\x", "C:x") or a ".." part. An empty result means the destination itself.
std::filesystem::path SafeRelativePath(std::string_view entryName, const std::filesystem::path& archive);

// The stored name for a path relative to the base folder: parts joined with "/", a drive prefix and
// ".", ".." and empty parts removed.
std::string CleanEntryName(std::string_view relativeName);

}  // namespace vantrel::zip_detail
