#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::zip_detail {

// Extracts the entries of archive whose names match mask (all entries when there is no mask) below
// destination, creating folders and replacing existing files. password may be null (no password).
//
// The whole archive is checked before anything is written, and refused with a ServiceError naming it:
// unsafe names (absolute, drive, ".."), symbolic links, entries sharing bytes, more data than the free
// space of the destination, a wrong password. Each file is written to a temporary file beside its target
// and renamed into place only after it was read completely with a matching CRC, so a failure never leaves
// a truncated file behind.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    const char* password, std::optional<std::string_view> mask);

// The checks of ExtractArchive that need neither a destination nor a password (names, links, entries that
// overlap or lie below files), without writing anything: raises the ServiceError extraction would raise.
void CheckArchiveEntries(const std::filesystem::path& archive);

}  // namespace vantrel::zip_detail
