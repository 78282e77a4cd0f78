#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "session/app_context.h"

namespace vantrel::submit {

inline constexpr const char* SubmissionDoneText = "交卷完成！";
inline constexpr const char* NetworkFaultText = "网络故障，交卷失败！请监考处理。";

// The disk step after a proven package, chosen by FloppyFlag: "0" no copy; "1" a copy only when the disk
// of FloppyDrive has room; anything else a required copy with prompts and up to three attempts. message,
// when not empty, leads the final word. Ends the client through closeapp (after a copy only when
// closeAfterCopy).
void diskjiaojuan(app::AppContext& context, const std::filesystem::path& package, const std::string& message,
                  bool closeAfterCopy, bool networkSucceeded);

// Bytes free for the user on the file system of folder; 0 when it cannot be determined.
std::uint64_t FreeSpaceOf(const std::filesystem::path& folder);

}  // namespace vantrel::submit
