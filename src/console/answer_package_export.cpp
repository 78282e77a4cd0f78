/*
 * Finds answer packages named "ticket_*.zip" in the paper store and copies them out for export.
 * SortedMatches is the single directory scan behind both filterfilename and getnewfile. getnewfile
 * folds compnewfile over the name-sorted matches to keep the newest one. HasRoomFor and
 * CopyIntoFolder then work on the chosen target folder. A directory error ends a scan early
 * instead of raising, so a missing or unreadable store yields no names.
 */
#include "console/answer_package_export.h"

#include <algorithm>
#include <system_error>

#include "services/file_services.h"
#include "services/service_error.h"
#include "submit/disk_submission.h"
#include "submit/file_steps.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;

// Names of the plain files of folder matching mask, in name order.
std::vector<std::string> SortedMatches(const fs::path& folder, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code error;
    // A failing open or increment sets error and ends the loop; the names gathered up to that
    // point are still returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const std::string name = it->path().filename().string();
        // With an error_code, a failed type check reads as "not a regular file", so that entry is
        // skipped rather than raised.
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
        // The mask guarantees a '_', so the ticket is the text before the first one:
        // "1234_a_b.zip" gives "1234".
        const std::string ticket = name.substr(0, name.find('_'));
        // A linear search keeps first-seen order, and that order follows the sorted names.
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
        // The first match seeds newest; a later match replaces it only when strictly newer, so on
        // equal times the earlier name stays.
        newest = newest.empty() ? name : compnewfile(paperStore, newest, name);
    }
    return newest;
}

bool HasRoomFor(const fs::path& folder, std::uintmax_t bytes) {
    std::error_code error;
    // A folder that is not a directory, or whose check fails, answers false before FreeSpaceOf is
    // asked; a 5000-byte package needs at least 5100 free bytes.
    return fs::is_directory(folder, error) && submit::FreeSpaceOf(folder) >= bytes + 100;
}

fs::path CopyIntoFolder(const fs::path& file, const fs::path& folder) {
    const fs::path target = folder / file.filename();
    if (!submit::CopyReplacing(file, target)) {
        throw ServiceError("cannot copy " + file.string() + " to " + target.string());
    }
    return target;
}

}  // namespace vantrel::console
