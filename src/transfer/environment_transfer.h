#pragma once

#include "session/exam_session.h"

namespace vantrel::console {

// Removes the examinee folder and the exam information folder, each when it exists; errors are ignored.
void DeleteEnvironment(const app::ExamSession& session);

}  // namespace vantrel::console
