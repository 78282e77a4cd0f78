/*
 * Two small file helpers for submission steps; each reports failure by its result or not at all,
 * never by an exception.
 */
#include "submit/file_steps.h"

#include <system_error>

#include "services/file_io.h"
#include "services/service_error.h"

namespace vantrel::submit {

bool CopyReplacing(const std::filesystem::path& source, const std::filesystem::path& target) {
    try {
        CopyFileReplacing(source, target);
        return true;
    } catch (const ServiceError&) {
        return false;
    }
}

void EmptyFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace vantrel::submit
