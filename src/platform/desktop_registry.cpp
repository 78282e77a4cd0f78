/*
 * Answers registry reads for two key shapes below LocalMachine from the desktop's .desktop files
 * and program search path, and sends every write to the wrapped store. KeyExists and ReadValue ask
 * the store first and fall back to DesktopValues. DesktopValues parses the key path with
 * NameBetween into a program name. It then either scans the application folders
 * (RegisteredCommand) or searches the program folders (FindProgram). Nothing is cached, so each
 * lookup walks the folders and reads the entry files again.
 */
#include "platform/desktop_registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "services/path_lookup.h"
#include "services/string_utils.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

// Splits on backslashes and drops empty names, so "A\\\\B\\" gives {"A", "B"}. Leading, trailing
// or doubled separators therefore make no difference, which lets the key constants end in a
// backslash.
std::vector<std::string> KeyNames(std::string_view keyPath) {
    std::vector<std::string> names;
    std::string name;
    for (const char c : keyPath) {
        if (c == '\\') {
            if (!name.empty()) {
                names.push_back(std::move(name));
            }
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty()) {
        names.push_back(std::move(name));
    }
    return names;
}

// When keyPath is prefix, one more name and then suffix, that name.
std::optional<std::string> NameBetween(std::string_view keyPath, std::string_view prefix,
                                       std::string_view suffix) {
    const std::vector<std::string> names = KeyNames(keyPath);
    const std::vector<std::string> before = KeyNames(prefix);
    const std::vector<std::string> after = KeyNames(suffix);
    // Example: the Applications prefix has 3 names and the command suffix 3, so the path needs
    // exactly 7 names and names[3] is the program. With suffix "" the App Paths key needs exactly
    // its 5 prefix names plus one.
    if (names.size() != before.size() + 1 + after.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!EqualsIgnoreCase(names[i], before[i])) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!EqualsIgnoreCase(names[before.size() + 1 + i], after[i])) {
            return std::nullopt;
        }
    }
    return names[before.size()];
}

std::vector<fs::path> SplitFolders(const char* list, const char* fallback) {
    std::vector<fs::path> folders;
    // A null or empty variable falls back to the default list. Only absolute entries survive, so
    // empty or relative $PATH entries such as "" or "." are dropped.
    std::stringstream text(list != nullptr && list[0] != '\0' ? list : fallback);
    for (std::string folder; std::getline(text, folder, ':');) {
        if (folder.starts_with('/')) {
            folders.emplace_back(folder);
        }
    }
    return folders;
}

// The keys of a desktop entry file that matter here.
struct DesktopEntry {
    std::string type;
    std::string exec;
    bool hidden = false;
};

// Reads only the [Desktop Entry] group, so keys of other groups are ignored. A later duplicate key
// overwrites an earlier one. An unreadable file gives an empty entry, which RegisteredCommand
// skips because its type is not "Application".
DesktopEntry ReadDesktopEntry(const fs::path& file) {
    DesktopEntry entry;
    std::ifstream in(file);
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of CRLF files so the group header still compares equal and
        // values do not end in '\r'.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        const std::string key = TrimLowChars(line.substr(0, equals));
        const std::string value = TrimLowChars(line.substr(equals + 1));
        if (key == "Type") {
            entry.type = value;
        } else if (key == "Exec") {
            entry.exec = value;
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        }
    }
    return entry;
}

// The program of a command line (first word, double quotes and their backslash escapes removed) and the
// rest of the line after it.
std::pair<std::string, std::string> SplitProgram(std::string_view exec) {
    std::string program;
    std::size_t i = 0;
    if (!exec.empty() && exec.front() == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                ++i;
            }
            program += exec[i];
        }
        ++i;
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
            program += exec[i];
        }
    }
    // After an unterminated quote, i is one past the end, so min keeps substr in range and the
    // rest is empty.
    return {program, std::string(exec.substr(std::min(i, exec.size())))};
}

// Desktop files below folder, in name order, with their desktop ids (path below folder, "/" as "-").
std::vector<std::pair<std::string, fs::path>> DesktopFiles(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code error;
    // Any error ends the walk quietly, so a missing folder yields no files. Example id:
    // "kde/foo.desktop" becomes "kde-foo.desktop". Sorting makes the winner among equal ids
    // independent of directory order.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".desktop" && it->is_regular_file(error)) {
            files.emplace_back(ReplaceAll(it->path().lexically_relative(folder).string(), "/", "-"),
                               it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

DesktopRegistry::DesktopRegistry(Registry& store, std::vector<fs::path> applicationFolders,
                                 std::vector<fs::path> programFolders)
    : store_(store),
      applicationFolders_(std::move(applicationFolders)),
      programFolders_(std::move(programFolders)) {}

DesktopRegistry DesktopRegistry::FromEnvironment(Registry& store) {
    std::vector<fs::path> applications;
    // XDG_DATA_HOME counts only when absolute; otherwise HOME supplies the user folder, and with
    // neither there is none. The user folder goes first so its entries hide system ones with the
    // same id.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/') {
        applications.push_back(fs::path(dataHome) / "applications");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        applications.push_back(fs::path(home) / ".local/share/applications");
    }
    for (const fs::path& data : SplitFolders(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
        applications.push_back(data / "applications");
    }
    return DesktopRegistry(store, std::move(applications),
                           SplitFolders(std::getenv("PATH"), "/usr/bin:/bin"));
}

std::optional<fs::path> DesktopRegistry::FindProgram(const std::string& program) const {
    // Names with a '/' are refused, so a lookup stays inside the program folders. The first folder
    // holding a regular file this process may execute wins, following the $PATH order.
    if (program.empty() || program.find('/') != std::string::npos) {
        return std::nullopt;
    }
    for (const fs::path& folder : programFolders_) {
        const fs::path candidate = FindIgnoringCase(folder, program);
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopRegistry::RegisteredCommand(const std::string& program) const {
    // An entry of an earlier folder hides one with the same id in a later folder, also when it is hidden.
    std::set<std::string> seen;
    for (const fs::path& folder : applicationFolders_) {
        for (const auto& [id, file] : DesktopFiles(folder)) {
            if (!seen.insert(id).second) {
                continue;
            }
            const DesktopEntry entry = ReadDesktopEntry(file);
            // Skips hidden entries, non-application types and entries without Exec. The id has
            // already been marked seen, so a skipped entry still hides later ones.
            if (entry.hidden || entry.type != "Application" || entry.exec.empty()) {
                continue;
            }
            const auto [command, arguments] = SplitProgram(entry.exec);
            // Only the file name of the command is compared, so both "/usr/bin/gimp" and "gimp"
            // answer program "gimp".
            if (!EqualsIgnoreCase(fs::path(command).filename().string(), program)) {
                continue;
            }
            // A command with a '/' is kept as written. A bare name is resolved through the program
            // folders and left bare when not found there.
            const fs::path path = command.find('/') != std::string::npos
                                      ? fs::path(command)
                                      : FindProgram(command).value_or(fs::path(command));
            return "\"" + path.string() + "\"" + arguments;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::string, std::string>>> DesktopRegistry::DesktopValues(
    RegistryRoot root, std::string_view keyPath) {
    if (root != RegistryRoot::LocalMachine) {
        return std::nullopt;
    }
    // The two shapes need 7 and 6 names, so a key fits at most one. A command key with no matching
    // entry yields nullopt.
    if (const auto program = NameBetween(keyPath, RegisteredApplicationsKey, OpenCommandSubkey)) {
        if (const auto command = RegisteredCommand(*program)) {
            return std::vector<std::pair<std::string, std::string>>{{"", *command}};
        }
    } else if (const auto name = NameBetween(keyPath, AppPathsKey, "")) {
        if (const auto file = FindProgram(*name)) {
            return std::vector<std::pair<std::string, std::string>>{{"", file->string()},
                                                                    {"Path", file->parent_path().string()}};
        }
    }
    return std::nullopt;
}

bool DesktopRegistry::KeyExists(RegistryRoot root, std::string_view keyPath) {
    // The desktop is consulted only when the store lacks the key.
    return store_.KeyExists(root, keyPath) || DesktopValues(root, keyPath).has_value();
}

std::optional<std::string> DesktopRegistry::ReadValue(RegistryRoot root, std::string_view keyPath,
                                                      std::string_view name) {
    // Lookup is per value, so a stored key still gets desktop values for the names it lacks. "" is
    // the default value.
    if (auto stored = store_.ReadValue(root, keyPath, name)) {
        return stored;
    }
    if (const auto values = DesktopValues(root, keyPath)) {
        for (const auto& [valueName, value] : *values) {
            if (EqualsIgnoreCase(valueName, name)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

void DesktopRegistry::CreateKey(RegistryRoot root, std::string_view keyPath) {
    // Changes reach only the store. A desktop-answered key therefore still exists and reads after
    // DeleteKey or DeleteValue.
    store_.CreateKey(root, keyPath);
}

void DesktopRegistry::WriteValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                                 std::string_view value) {
    store_.WriteValue(root, keyPath, name, value);
}

void DesktopRegistry::DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) {
    store_.DeleteValue(root, keyPath, name);
}

void DesktopRegistry::DeleteKey(RegistryRoot root, std::string_view keyPath) {
    store_.DeleteKey(root, keyPath);
}

}  // namespace vantrel::platform
