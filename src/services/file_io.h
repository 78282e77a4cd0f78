#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// "<action> "<file>": <system error text>", the wording of every file error the services raise.
std::string SystemErrorText(const std::string& action, const std::filesystem::path& file, int error);

// The whole file; raises ServiceError naming the file.
std::string ReadWholeFile(const std::filesystem::path& file);

// Writes bytes to a new file beside the destination, flushes it to disk and renames it over the
// destination, so a reader sees either the old file or the complete new one, never a partial one.
// A private file is readable by its owner only (deciphered configuration holding passwords).
// Raises ServiceError naming the destination; no temporary file is left behind.
void WriteFileReplacing(const std::filesystem::path& destination, std::string_view bytes,
                        bool privateFile = false);

// Flushes a file that was written by other means (a copy) and its folder entry to disk; errors ignored.
void SyncToDisk(const std::filesystem::path& file);

}  // namespace vantrel
