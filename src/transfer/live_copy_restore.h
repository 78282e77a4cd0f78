#pragma once

#include <filesystem>
#include <string>

#include "session/exam_session.h"
#include "transfer/environment_import.h"

namespace vantrel::console {

// Unpacks the room's live copy of ticket's environment into the scratch folder as UnpackEnvironment does
// with a package, and checks it the same way: package is the environment package of the copy; answers,
// when not empty, a later copy of the answer database, which takes the place of the package's. Beyond the
// import's checks, the answer database and the descriptor must both be ticket's (anything else is Invalid).
// Nothing outside the scratch folder changes; when the copy is refused, the scratch folder is removed.
EnvironmentCheck UnpackLiveCopy(const app::ExamSession& session, const std::filesystem::path& package,
                                const std::filesystem::path& answers, const std::string& ticket);

}  // namespace vantrel::console
