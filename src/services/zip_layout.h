#pragma once

// Checks of an archive's layout that libzip does not make before extraction.

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::zip_detail {

// Reads the central directory and every local header of the archive and raises ServiceError naming the
// archive when two entries share bytes of the file (the shape of "overlapping" zip bombs, where a few KB
// unpack to terabytes), when an entry's data runs into the central directory, or when the directory does
// not match what libzip read. entryNames are the names libzip reported, in directory order.
void CheckEntriesDoNotOverlap(const std::filesystem::path& archive,
                              const std::vector<std::string>& entryNames);

}  // namespace vantrel::zip_detail
