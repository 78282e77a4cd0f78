#pragma once

#include <string>
#include <vector>

namespace vantrel::submit {

// The warning about files that could not be read into an answer package (the first ten named, the rest
// counted), so that the invigilator can collect them by hand; empty when there are none.
std::string UnreadableFilesWarning(const std::vector<std::string>& files);

}  // namespace vantrel::submit
