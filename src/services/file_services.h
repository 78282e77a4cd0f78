#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// Process-wide file counter of CountFilesTree; callers set it to 0 before a count.
extern std::int32_t FileCounter;

// Adds the number of files matching mask in folder and all its subfolders to FileCounter and returns it.
// The third argument is not used (callers pass -1).
std::int32_t CountFilesTree(const std::string& folder, std::string_view mask, int unused);

// Last-write time of an existing file as a local date-time value (days since 1899-12-30, ms kept).
// Raises ServiceError for a missing file.
double FileWriteTime(const std::filesystem::path& file);

// A UTC file time in 100 ns units since 1601-01-01 as a local date-time value.
double FileTimeToLocalDateTime(std::int64_t fileTime);

// True when name matches a Windows-style wildcard mask ("*", "?", "*.*" matches every name), case ignored.
bool MatchesWildcard(std::string_view name, std::string_view mask);

}  // namespace vantrel
