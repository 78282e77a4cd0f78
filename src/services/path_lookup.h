#pragma once

#include <filesystem>
#include <string_view>

namespace vantrel {

// The entry of folder whose name equals name without regard to ASCII case: exam files are named by tools
// on systems that ignore case ("vtrlqpaper.ZIP" and "vtrlqpaper.zip" are one file there). An exact match
// wins; when nothing matches, folder / name is returned as it is.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, std::string_view name);

// The same rule for every name of an absolute path, from the root down: the path as it exists on disk,
// or the path as given when some part of it matches nothing.
std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& path);

// True when inner is outer or lies inside it, both with links resolved as far as they exist.
bool IsSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace vantrel
