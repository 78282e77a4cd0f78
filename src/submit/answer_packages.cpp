/*
 * Lists the "_disk.zip" files of the paper store, skipping dot-prefixed names, sorted by path.
 */
#include "submit/answer_packages.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace vantrel::submit {

std::vector<std::filesystem::path> AnswerPackages(const std::filesystem::path& paperStore) {
    std::vector<std::filesystem::path> packages;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder yields an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(paperStore, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && !name.starts_with(".") && name.ends_with("_disk.zip")) {
            packages.push_back(entry.path());
        }
    }
    // All entries share one folder, so sorting by path orders them by file name.
    std::ranges::sort(packages);
    return packages;
}

}  // namespace vantrel::submit
