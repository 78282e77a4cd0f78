#pragma once

#include <filesystem>

namespace vantrel {

// Whether the two files hold the same bytes, read through to the end of both. Before reading, the files'
// pages are dropped from the system's cache where it lets them go (they are clean once flushed), so that a
// copy just written and synced is read back from its disk or file server rather than from memory. Raises
// ServiceError naming a file that cannot be opened or read.
bool SameFileContents(const std::filesystem::path& first, const std::filesystem::path& second);
// The same for a file open as firstFd (read from its start, whatever its position; firstName names it in
// errors), which stays open.
bool SameFileContents(int firstFd, const std::filesystem::path& firstName,
                      const std::filesystem::path& second);

}  // namespace vantrel
