#pragma once

#include <filesystem>
#include <vector>

namespace vantrel::submit {

// The answer packages ("…_disk.zip") of the paper store folder, by name. Hidden files (packages while they
// are written) are not packages.
std::vector<std::filesystem::path> AnswerPackages(const std::filesystem::path& paperStore);

}  // namespace vantrel::submit
