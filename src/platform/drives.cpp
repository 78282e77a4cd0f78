/*
 * Maps drive letters to native folders from an environment value and turns drive-qualified Windows
 * paths into native paths under those folders. FromEnvironment runs the variable's text through
 * Parse, reports each rejected entry as a startup warning, then fills in C: from the home folder
 * when no entry mapped it. Parse, Map, FolderOf and DriveLetterOf all bring letters to upper case,
 * so the single map is keyed by 'A' to 'Z' only. FolderOf is the lookup that TypeOf and NativePath
 * build on, and NativePath appends the remaining parts of the path one by one.
 */
#include "platform/drives.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/log_categories.h"

namespace vantrel::platform {
namespace {

// Read by FromEnvironment and also put at the front of every problem text Parse produces.
constexpr const char* EnvironmentVariable = "VANTREL_DRIVES";

// Strips spaces and tabs only, not newlines, from both ends; an empty or all-blank text gives an
// empty view, e.g. " C = /x " becomes "C = /x".
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Upper-cases an ASCII letter; anything else, digits included, gives nothing, which is what keeps
// every key of the map inside A to Z.
std::optional<char> LetterOf(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 'A');
    }
    if (c >= 'A' && c <= 'Z') {
        return c;
    }
    return std::nullopt;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// Accepts one to three characters: a letter, then ":", then one separator. "C" and "C:\" pass,
// "C\" fails the colon check, "C:x" fails the separator check, and "" and "C:\x" fail the length
// check.
std::optional<char> DriveLetterOf(std::string_view drive) {
    if (drive.empty() || drive.size() > 3) {
        return std::nullopt;
    }
    if (drive.size() >= 2 && drive[1] != ':') {
        return std::nullopt;
    }
    if (drive.size() == 3 && !IsSeparator(drive[2])) {
        return std::nullopt;
    }
    return LetterOf(drive[0]);
}

// The variable's entries are applied before the default, so a C entry there wins over the home
// folder; an unset and an empty variable both lead to the default alone.
Drives Drives::FromEnvironment() {
    Drives drives;
    if (const char* value = std::getenv(EnvironmentVariable)) {
        std::vector<std::string> problems;
        drives = Parse(value, &problems);
        for (const std::string& problem : problems) {
            qCWarning(lcStartup).noquote() << QString::fromStdString(problem);
        }
    }
    // Map has already upper-cased the letter, so an entry written "c" or "c:" counts as mapping C
    // here.
    if (!drives.folders_.contains('C')) {
        if (std::filesystem::path folder = DefaultSystemDriveFolder(); !folder.empty()) {
            drives.Map('C', std::move(folder));
        }
    }
    return drives;
}

// Splits on ';', trims each entry and splits it at the first '='. Example: "c:=/srv/exam;
// A=/media/usb ;" maps C to /srv/exam and A to /media/usb, and the empty entry after the last ';'
// is skipped without a problem text.
Drives Drives::Parse(std::string_view text, std::vector<std::string>* problems) {
    Drives drives;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view entry = Trim(text.substr(0, end));
        // Moving past the ';' before any continue keeps the loop from seeing the same entry again;
        // with no ';' left, text becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        const std::string_view drive = Trim(entry.substr(0, equals));
        // An entry without '=' gets an empty folder, which fails the absolute check below and is
        // reported instead of mapped.
        const std::string_view folder =
            equals == std::string_view::npos ? "" : Trim(entry.substr(equals + 1));
        // "C" or "C:" only: a separator after the letter makes no sense here.
        const std::optional<char> letter = drive.size() <= 2 ? DriveLetterOf(drive) : std::nullopt;
        // Only a leading '/' is checked, so "C=relative" and "1=/x" are rejected while "C=/a/../b"
        // is mapped as written.
        if (!letter || !folder.starts_with('/')) {
            if (problems != nullptr) {
                problems->push_back(std::string(EnvironmentVariable) + ": entry \"" + std::string(entry) +
                                    "\" ignored: expected <drive letter>=<absolute folder>");
            }
            continue;
        }
        drives.Map(*letter, std::filesystem::path(folder));
    }
    return drives;
}

// A non-empty HOME wins; an unset or empty HOME falls back to the user database entry of the real
// user id. Example: HOME=/home/exam gives /home/exam/vantrel-drive; when neither source gives a
// folder, the empty result tells FromEnvironment to map nothing.
std::filesystem::path Drives::DefaultSystemDriveFolder() {
    const char* home = std::getenv("HOME");
    std::string homeFolder = home != nullptr ? home : "";
    if (homeFolder.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
            homeFolder = user->pw_dir;
        }
    }
    if (homeFolder.empty()) {
        return {};
    }
    return std::filesystem::path(homeFolder) / "vantrel-drive";
}

// A character outside A to Z is dropped without notice; a letter mapped twice keeps the later
// folder.
void Drives::Map(char letter, std::filesystem::path folder) {
    if (const std::optional<char> upper = LetterOf(letter)) {
        folders_[*upper] = std::move(folder);
    }
}

// Returns a copy of the mapped folder; it does not check that the folder exists.
std::optional<std::filesystem::path> Drives::FolderOf(std::string_view drive) const {
    const std::optional<char> letter = DriveLetterOf(drive);
    if (!letter) {
        return std::nullopt;
    }
    const auto found = folders_.find(*letter);
    if (found == folders_.end()) {
        return std::nullopt;
    }
    return found->second;
}

DriveType Drives::TypeOf(std::string_view drive) const {
    const std::optional<std::filesystem::path> folder = FolderOf(drive);
    // A malformed or unmapped drive reports NoRootDir without touching the file system, the same
    // kind reported for a mapped folder that is missing.
    return folder ? DriveTypeOfFolder(*folder) : DriveType::NoRootDir;
}

// Only the first two characters choose the drive, so "C:\a", "C:/a" and "C:a" all resolve under
// C:'s folder; a text shorter than two characters, or one not starting with a letter and ':',
// gives nothing.
std::optional<std::filesystem::path> Drives::NativePath(std::string_view windowsPath) const {
    if (windowsPath.size() < 2) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> path = FolderOf(windowsPath.substr(0, 2));
    if (!path) {
        return std::nullopt;
    }
    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::string_view part = rest.substr(0, end);
        // std::min keeps substr in range when the last part has no separator after it; otherwise
        // end + 1 skips the separator itself.
        rest = rest.substr(std::min(end + 1, rest.size()));
        // Empty parts from doubled or trailing separators and "." parts add nothing, so
        // "C:\a\\.\b\" yields "<folder>/a/b".
        if (part.empty() || part == ".") {
            continue;
        }
        // Any ".." is refused, even one that would stay inside the folder, so every result lies
        // lexically under the drive's folder without resolving the path.
        if (part == "..") {
            return std::nullopt;
        }
        *path /= std::string(part);
    }
    return path;
}

}  // namespace vantrel::platform
