#pragma once

#include <filesystem>

namespace vantrel::platform {

// The hidden attribute of a file or folder, kept in the extended attribute "user.DOSATTRIB" in the form
// the Windows file-sharing server reads ("0x2": the hidden bit alone, replacing other attribute bits).
// Best effort: file systems without user extended attributes keep nothing, and errors are ignored.
void SetHidden(const std::filesystem::path& path);

// True when the attribute is present and has the hidden bit.
bool IsHidden(const std::filesystem::path& path);

}  // namespace vantrel::platform
