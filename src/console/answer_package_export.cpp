#include "console/answer_package_export.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>

#include "services/file_io.h"
#include "services/file_services.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;

// Names of the plain files of folder matching mask, in name order.
std::vector<std::string> SortedMatches(const fs::path& folder, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ignored) && MatchesWildcard(name, mask)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> filterfilename(const fs::path& paperStore, const std::function<void()>& pump) {
    std::vector<std::string> tickets;
    for (const std::string& name : SortedMatches(paperStore, "*_*.zip")) {
        const std::string ticket = name.substr(0, name.find('_'));
        if (std::find(tickets.begin(), tickets.end(), ticket) == tickets.end()) {
            tickets.push_back(ticket);
        }
        if (pump) {
            pump();
        }
    }
    return tickets;
}

std::string compnewfile(const fs::path& paperStore, const std::string& first, const std::string& second) {
    return FileWriteTime(paperStore / second) > FileWriteTime(paperStore / first) ? second : first;
}

std::string getnewfile(const fs::path& paperStore, const std::string& ticket) {
    std::string newest;
    for (const std::string& name : SortedMatches(paperStore, ticket + "_*.zip")) {
        newest = newest.empty() ? name : compnewfile(paperStore, newest, name);
    }
    return newest;
}

bool HasRoomFor(const fs::path& folder, std::uintmax_t bytes) {
    struct statvfs disk {};
    std::error_code error;
    if (!fs::is_directory(folder, error) || statvfs(folder.c_str(), &disk) != 0) {
        return false;
    }
    const auto available = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    return available >= bytes + 100;
}

fs::path CopyIntoFolder(const fs::path& file, const fs::path& folder) {
    const fs::path target = folder / file.filename();
    CopyFileReplacing(file, target);
    return target;
}

}  // namespace vantrel::console
