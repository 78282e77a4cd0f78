#pragma once

#include <filesystem>
#include <string>

namespace vantrel::marks {

// Where a material file named in a file list of the paper lies in folder. Names are relative to the
// folder, with "/" or "\" between folders; the file itself is found without regard to ASCII case (papers
// are made on systems that ignore it). The path is returned whether the file exists or not.
// A name that is empty, absolute or climbs out of the folder with ".." raises ServiceError naming it:
// nothing outside the folder is ever read or written for a paper.
std::filesystem::path MaterialFilePath(const std::string& folder, const std::string& name);

// True when an item of the name list fileList names the file that name names in folder, as
// MaterialFilePath finds both: whole names, "\" a separator, case ignored. Unusable items name nothing.
bool ListNamesFile(const std::string& fileList, const std::string& folder, const std::string& name);

}  // namespace vantrel::marks
