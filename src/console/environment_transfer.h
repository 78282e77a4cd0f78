#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "session/exam_session.h"

namespace vantrel::console {

// Proves that a copied environment package can stand in for the workstation: it opens with the archive
// password and its answer database holds exactly the Tresults rows of the live one. workFolder is emptied
// and used to unpack the database; it is removed afterwards. Raises ServiceError naming what is wrong.
void CheckPackageCopy(const std::filesystem::path& copy, const std::shared_ptr<db::Connection>& live,
                      const std::string& password, const std::filesystem::path& workFolder);

// Removes the examinee folder and the exam information folder, each when it exists; errors are ignored.
void DeleteEnvironment(const app::ExamSession& session);

}  // namespace vantrel::console
