#pragma once

#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

// The examinee's final word after a submission.
inline constexpr const char* SubmittedText = "已交卷";

// The workstation's submission route for the current examinee, once the session row says submitted.
void localjiaojuan(app::AppContext& context);

// Records the submission in the session row (remaining time, submitted, end time, note) and runs the
// submission route. note is the text that was shown to the examinee.
void localjiaojuan1(app::AppContext& context, const std::string& note);

}  // namespace vantrel::submit
