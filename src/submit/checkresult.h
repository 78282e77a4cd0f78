#pragma once

#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

// The completion report: how many theory questions are answered and which material files are missing or
// unsaved. Lines are separated by CR LF.
std::string checkresult(app::AppContext& context, const std::string& paperFileList,
                        const std::string& dirList);

}  // namespace vantrel::submit
