#pragma once

#include <string>
#include <vector>

namespace vantrel::submit {

// The warning about files left out of an answer package (the first ten of each kind named, the rest
// counted), so that the invigilator can collect them by hand: those that could not be read, and those
// whose name in the package another file already holds. Empty when there are none.
std::string LeftOutFilesWarning(const std::vector<std::string>& unreadable,
                                const std::vector<std::string>& sameName);

}  // namespace vantrel::submit
