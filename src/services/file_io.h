#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// "<action> "<file>": <system error text>", the wording of every file error the services raise.
std::string SystemErrorText(const std::string& action, const std::filesystem::path& file, int error);

// The whole file; raises ServiceError naming the file.
std::string ReadWholeFile(const std::filesystem::path& file);

// The whole of a regular file of at most maxBytes; raises ServiceError naming the file for anything else
// (a folder, a named pipe, a device) or a larger file, without waiting on a pipe or reading past the limit.
std::string ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Writes bytes to a new file beside the destination, flushes it to disk and renames it over the
// destination, so a reader sees either the old file or the complete new one, never a partial one.
// A private file is readable by its owner only (deciphered configuration holding passwords).
// Raises ServiceError naming the destination; no temporary file is left behind.
void WriteFileReplacing(const std::filesystem::path& destination, std::string_view bytes,
                        bool privateFile = false);

// Copies a file the same way: its bytes and permission bits go to a new file beside the destination,
// which is flushed and renamed over it. An interrupted copy leaves the destination as it was.
void CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies the whole file open as source (read from its start, the descriptor's offset untouched) into a new
// file at target (mode 0600; an existing file is not replaced) and syncs it. Raises ServiceError.
void CopyDescriptorInto(int source, const std::filesystem::path& target);

// Flushes a folder's entries (a file created or renamed in it) to disk; errors ignored.
void SyncFolder(const std::filesystem::path& folder);

// Flushes a file that was written by other means (a copy) and its folder entry to disk; errors ignored.
void SyncToDisk(const std::filesystem::path& file);

}  // namespace vantrel
