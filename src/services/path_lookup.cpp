/*
 * Maps a path spelled in any ASCII case onto the entry that exists on disk, and tests whether one
 * path lies inside another. ResolveIgnoringCase walks an absolute path from its root and hands
 * each name to FindIgnoringCase, which tries the exact name before it scans the folder. Filesystem
 * errors go into error codes and are not thrown.
 */
#include "services/path_lookup.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace vantrel {

namespace {

// Only A to Z are folded, so the bytes of multi-byte UTF-8 names must match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path exact = folder / std::string(name);
    std::error_code error;
    if (std::filesystem::exists(exact, error)) {
        return exact;
    }
    // Entries come in directory order, which the library leaves unspecified, so among names that
    // differ only in case the first one met wins. A failure to open or read the folder ends the
    // loop, and the exact path is returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (SameIgnoringAsciiCase(it->path().filename().string(), name)) {
            return it->path();
        }
    }
    return exact;
}

std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& path) {
    std::error_code error;
    if (!path.is_absolute() || std::filesystem::exists(path, error)) {
        return path;
    }
    // A part that matches nothing yields folder / part unchanged, and later parts then search a
    // folder that does not exist, so the final check falls back to the path as given.
    std::filesystem::path resolved = path.root_path();
    for (const std::filesystem::path& part : path.relative_path()) {
        resolved = FindIgnoringCase(resolved, part.string());
    }
    return std::filesystem::exists(resolved, error) ? resolved : path;
}

bool IsSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code ignored;
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, ignored);
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, ignored);
    // Compares element by element. For outer /a/b and inner /a/b/c, every element of outer
    // matches, so end reaches b.end(). For inner /a/bc, "bc" differs from "b".
    const auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

}  // namespace vantrel
