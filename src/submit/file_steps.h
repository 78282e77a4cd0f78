#pragma once

#include <filesystem>

namespace vantrel::submit {

// Copies source to target under a temporary name beside target, flushes it to disk and renames it over
// target, so that target is either the old file or the complete copy. False on failure, with no temporary
// file left behind and target as it was.
bool CopyReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Deletes everything inside folder, keeping the folder; errors are ignored.
void EmptyFolder(const std::filesystem::path& folder);

}  // namespace vantrel::submit
