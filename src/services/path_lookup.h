#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel {

// The entry of folder whose name equals name without regard to ASCII case: exam files are named by tools
// on systems that ignore case ("vtrlqpaper.ZIP" and "vtrlqpaper.zip" are one file there). An exact match
// wins; when nothing matches, folder / name is returned as it is.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace vantrel
