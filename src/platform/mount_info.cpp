/*
 * Parses a mount table in the Linux mountinfo format into MountEntry records. Each line is split
 * on blanks, fields are taken by position around the lone "-" separator, and names are unescaped.
 * MountOfDevice reads the table and returns the first entry with the given device number.
 */
#include "platform/mount_info.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace vantrel::platform {
namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // A run of blanks counts as one separator, so no field is ever empty. Tabs do not separate
        // fields.
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// The kernel writes blank, tab, newline and backslash in names as three octal digits after a backslash.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs exactly three octal digits, the first 0-3, so that the value fits a byte. For
        // example, backslash 0 4 0 gives 0*64 + 4*8 + 0 = 32, a blank. A lone backslash, or one
        // followed by too few digits, is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto majorResult = std::from_chars(text.data(), text.data() + colon, major);
    const auto minorResult = std::from_chars(text.data() + colon + 1, end, minor);
    // Both numbers must fill their part exactly: 8:1 parses, while 8:x or 8:1a are refused.
    return majorResult.ec == std::errc() && majorResult.ptr == text.data() + colon &&
           minorResult.ec == std::errc() && minorResult.ptr == end;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const std::vector<std::string_view> fields = SplitFields(line);
        // The number of optional fields varies, so the separator is searched for from field 6, the
        // first place it can stand.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") {
            ++separator;
        }
        // The type and source must follow the separator. A line too short for them, including a
        // blank line, is skipped.
        if (separator + 2 >= fields.size()) {
            continue;
        }
        MountEntry entry;
        if (!ParseDevice(fields[2], entry.major, entry.minor)) {
            continue;
        }
        entry.root = Unescape(fields[3]);
        entry.mountPoint = Unescape(fields[4]);
        entry.fsType = Unescape(fields[separator + 1]);
        entry.source = Unescape(fields[separator + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<MountEntry>> ReadMountInfo(const std::filesystem::path& mountInfo) {
    std::ifstream in(mountInfo);
    if (!in) {
        return std::nullopt;
    }
    // An unreadable file gives nullopt, while an empty one gives an empty list.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseMountInfo(text);
}

std::optional<MountEntry> MountOfDevice(unsigned major, unsigned minor,
                                        const std::filesystem::path& mountInfo) {
    std::optional<std::vector<MountEntry>> mounts = ReadMountInfo(mountInfo);
    if (!mounts) {
        return std::nullopt;
    }
    for (MountEntry& entry : *mounts) {
        if (entry.major == major && entry.minor == minor) {
            // The first match wins, so a device mounted in several places is reported only where
            // it is listed first.
            return std::move(entry);
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
