/*
 * Deletes the examinee folder and the exam information folder, skipping either whose path is empty
 * and ignoring removal errors.
 */
#include "transfer/environment_transfer.h"

#include <filesystem>
#include <system_error>

namespace vantrel::console {

void DeleteEnvironment(const app::ExamSession& session) {
    std::error_code ignored;
    for (const std::string& folder : {session.StudentDir, session.ExamInfDir}) {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder, ignored);
        }
    }
}

}  // namespace vantrel::console
