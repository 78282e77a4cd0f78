/*
 * Reads, checks and normalizes archive entry names. Parts splits a name at both slash kinds and
 * keeps empty parts, and the other functions build on it. UnsafeEntryNameReason finds names that
 * could escape a destination, SafeRelativePath refuses those and turns the rest into a path below
 * it, and CleanEntryName builds a stored name from a relative path by dropping risky parts instead
 * of refusing them.
 */
#include "services/zip_entry_name.h"

#include <algorithm>
#include <vector>

#include "services/service_error.h"
#include "services/text_encoding.h"

namespace vantrel::zip_detail {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool HasDrivePrefix(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Empty parts are kept, so "a//b/" gives "a", "", "b", "" and an empty name gives one empty part.
// The loop ends once from passes the last separator.
std::vector<std::string_view> Parts(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from <= name.size()) {
        const auto end =
            std::find_if(name.begin() + static_cast<std::ptrdiff_t>(from), name.end(), IsSeparator);
        const auto to = static_cast<std::size_t>(end - name.begin());
        parts.push_back(name.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

[[noreturn]] void Refuse(const std::filesystem::path& archive, std::string_view entryName,
                         std::string_view why) {
    throw ServiceError("The archive " + archive.string() + " was not extracted: its entry \"" +
                       std::string(entryName) + "\" " + std::string(why));
}

}  // namespace

std::string DecodedEntryName(zip_t* archive, zip_uint64_t index) {
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    // A name libzip cannot return yields an empty string.
    if (raw == nullptr) {
        return {};
    }
    try {
        return Utf8FromUtf8OrGbk(raw);
    } catch (const ServiceError&) {
        const char* guessed = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
        return guessed != nullptr ? guessed : raw;
    }
}

bool IsFolderEntryName(std::string_view name) {
    return !name.empty() && IsSeparator(name.back());
}

std::string WithForwardSlashes(std::string_view name) {
    std::string result(name);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string_view UnsafeEntryNameReason(std::string_view entryName) {
    // Control characters are no part of a file name on the systems packages come from; a line break in a
    // name would also split every list and log line that shows it.
    if (std::any_of(entryName.begin(), entryName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return "has a control character in its name";
    }
    if (!entryName.empty() && IsSeparator(entryName.front())) {
        return "has an absolute path";
    }
    if (HasDrivePrefix(entryName)) {
        return "names a drive";
    }
    // Any ".." part refuses the name, even "a/../b", which would end up inside.
    for (std::string_view part : Parts(entryName)) {
        if (part == "..") {
            return "leads out of the destination folder (\"..\")";
        }
    }
    return {};
}

std::filesystem::path SafeRelativePath(std::string_view entryName, const std::filesystem::path& archive) {
    if (const std::string_view why = UnsafeEntryNameReason(entryName); !why.empty()) {
        Refuse(archive, entryName, why);
    }
    std::filesystem::path relative;
    // For example "a/./b//c/" becomes a/b/c, and "./" gives an empty path.
    for (std::string_view part : Parts(entryName)) {
        if (!part.empty() && part != ".") {
            relative /= std::string(part);
        }
    }
    return relative;
}

std::string CleanEntryName(std::string_view relativeName) {
    // A drive prefix and ".." parts are dropped without being resolved, so C:\x\..\y becomes
    // "x/y".
    if (HasDrivePrefix(relativeName)) {
        relativeName.remove_prefix(2);
    }
    std::string name;
    for (std::string_view part : Parts(relativeName)) {
        if (part.empty() || part == "." || part == "..") {
            continue;
        }
        if (!name.empty()) {
            name += '/';
        }
        name += part;
    }
    return name;
}

}  // namespace vantrel::zip_detail
