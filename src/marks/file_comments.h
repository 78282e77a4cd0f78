#pragma once

#include <string>

#include "session/exam_session.h"

namespace vantrel::marks {

// Writes the examinee's identity into the document summary properties of every listed material file
// ("|"-terminated names) in folder.
void addfileComments(const app::ExamSession& session, const std::string& fileList, const std::string& folder);

}  // namespace vantrel::marks
