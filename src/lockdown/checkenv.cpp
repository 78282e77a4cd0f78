#include "lockdown/checkenv.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/desktop_registry.h"
#include "platform/registry.h"
#include "services/path_lookup.h"
#include "services/string_utils.h"

namespace vantrel::lockdown {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

constexpr const char* NotFound = "   ";

// Items of a name list, trimmed, empty ones skipped.
std::vector<std::string> TrimmedItems(const std::string& text, char terminator) {
    std::vector<std::string> items;
    for (const std::string& item : SplitTerminatedList(text, terminator)) {
        if (std::string trimmed = TrimLowChars(item); !trimmed.empty()) {
            items.push_back(std::move(trimmed));
        }
    }
    return items;
}

// Whether a program file is there, its names matched without regard to case as the registrations were
// written for a system that ignores it. Only a full path names a file: a registered command line that was
// not quoted loses its first character and names nothing.
bool ProgramFileExists(const std::string& candidate) {
    const fs::path path(candidate);
    std::error_code error;
    return path.is_absolute() && fs::is_regular_file(ResolveIgnoringCase(path), error);
}

// A value of an existing key; nullopt when the key does not exist or the registry cannot be read.
std::optional<std::string> ReadExistingKey(platform::Registry& registry, const std::string& key,
                                           const std::string& name) {
    try {
        if (!registry.KeyExists(RegistryRoot::LocalMachine, key)) {
            return std::nullopt;
        }
        return registry.ReadValue(RegistryRoot::LocalMachine, key, name).value_or("");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Where the program's file name ends in a command line: the end of the first occurrence of the name
// (ignoring case) that is a whole file name, after a folder separator, a quote or the start and before a
// quote, a blank or the end. A name that also occurs earlier, inside a folder name ("/opt/wps-office/wps"),
// is not cut there. Without such an occurrence, the end of the first occurrence of any kind.
std::optional<std::size_t> EndOfProgramName(const std::string& command, const std::string& program) {
    const std::string upperCommand = UpperCase(command);
    const std::string upperProgram = UpperCase(program);
    const std::size_t first = upperCommand.find(upperProgram);
    for (std::size_t at = first; at != std::string::npos; at = upperCommand.find(upperProgram, at + 1)) {
        const std::size_t end = at + program.size();
        const bool starts =
            at == 0 || std::string_view("/\\\"").find(command[at - 1]) != std::string_view::npos;
        const bool ends =
            end == command.size() || std::string_view("\" \t").find(command[end]) != std::string_view::npos;
        if (starts && ends) {
            return end;
        }
    }
    return first == std::string::npos ? std::nullopt : std::optional<std::size_t>(first + program.size());
}

// The file named by the registered command line: from its second character (past the opening quote) to
// the end of the program's name, or to its end when the name does not occur.
bool FoundAsRegisteredApplication(platform::Registry& registry, const std::string& program) {
    const auto command = ReadExistingKey(
        registry, std::string(platform::RegisteredApplicationsKey) + program + platform::OpenCommandSubkey,
        "");
    if (!command || command->empty()) {
        return false;
    }
    const std::optional<std::size_t> end = EndOfProgramName(*command, program);
    const std::string candidate = end ? command->substr(1, *end - 1) : command->substr(1);
    return ProgramFileExists(candidate);
}

bool FoundInApplicationPaths(platform::Registry& registry, const std::string& program) {
    const auto folder = ReadExistingKey(registry, std::string(platform::AppPathsKey) + program, "Path");
    return folder && !folder->empty() && ProgramFileExists(*folder + "/" + program);
}

}  // namespace

std::string checkenv(const std::string& appList, platform::Registry* registry) {
    std::string missing;
    for (const std::string& group : TrimmedItems(appList, '|')) {
        missing += checkapp(group, registry);
    }
    return missing;
}

std::string checkapp(const std::string& group, platform::Registry* registry) {
    std::string missing;
    for (const std::string& program : TrimmedItems(group, '/')) {
        if (registry != nullptr && FoundAsRegisteredApplication(*registry, program)) {
            return {};
        }
        missing += program + NotFound;
        if (registry != nullptr && FoundInApplicationPaths(*registry, program)) {
            return {};
        }
        missing += program + NotFound;
    }
    return missing;
}

}  // namespace vantrel::lockdown
