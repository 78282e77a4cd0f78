#pragma once

#include <filesystem>
#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

// The descriptor packed with every answer and environment package.
inline constexpr const char* CheckFileName = "check.ini";
inline constexpr const char* CheckFileSection = "Transfer";

// Writes the descriptor folder/fileName afresh: section "Transfer" with Title, ppwd, cc_name, examplace,
// user_number, user_name, localipstr and jiaojuantime (now), in that order. The folder is created when
// missing. examName is not used: the title is always the session's exam name. Raises ServiceError; a
// failure leaves no partial descriptor.
void creatcheckfile(app::AppContext& context, const std::filesystem::path& folder,
                    const std::string& fileName, const std::string& examName);

}  // namespace vantrel::submit
