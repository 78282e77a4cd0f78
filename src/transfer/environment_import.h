#pragma once

#include <filesystem>

#include "session/exam_session.h"

namespace vantrel::console {

enum class EnvironmentCheck {
    Usable,     // the package holds this exam's environment with a usable answer database
    Invalid,    // not an environment package: it does not unpack, or lacks its descriptor or database
    OtherExam,  // the environment of another exam
};

// Unpacks an environment package from another workstation into the scratch folder, with the checked
// extraction that writes nothing outside it, and checks what it holds: every folder of the exam's folder
// list it holds is a folder, the descriptor names this exam and the answer database opens with the fixed
// password and holds a session row (a database named in another case is first given the name the client
// opens). Nothing outside the scratch folder changes; when the package is refused, the scratch folder is
// removed again.
EnvironmentCheck UnpackEnvironment(const app::ExamSession& session, const std::filesystem::path& package);

// Puts the environment unpacked in the scratch folder in place of the workstation's: the examinee folder
// and every folder the package holds are replaced, the exam information folder is hidden again. The
// replaced folders are first set aside and only removed when everything new is in place; a failure puts
// them back and raises ServiceError. The answer database must be closed.
void InstallEnvironment(const app::ExamSession& session);

}  // namespace vantrel::console
