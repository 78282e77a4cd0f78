#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace vantrel::platform {

// Key paths below HKEY_LOCAL_MACHINE under which Windows programs register themselves.
inline constexpr const char* RegisteredApplicationsKey = "SOFTWARE\\Classes\\Applications\\";
inline constexpr const char* OpenCommandSubkey = "\\shell\\open\\command";
inline constexpr const char* AppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A registry whose application registrations come from the desktop: keys and values kept in a store, and
// below HKEY_LOCAL_MACHINE, where the store has none, two answers about an installed program P:
//   - "SOFTWARE\Classes\Applications\P\shell\open\command", default value: the command line of a desktop
//     entry (Exec of an application's .desktop file) whose program is P, in the registered form: the
//     program's full path in double quotes, then the entry's arguments;
//   - "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\P": value "Path" the first program folder
//     holding an executable file P, default value that file.
// Names match without regard to ASCII case. Everything else, and every change, goes to the store.
class DesktopRegistry final : public Registry {
  public:
    // applicationFolders: where .desktop files are looked for (subfolders too), the first one that names a
    // program winning; programFolders: the folders of the program search path, in order.
    DesktopRegistry(Registry& store, std::vector<std::filesystem::path> applicationFolders,
                    std::vector<std::filesystem::path> programFolders);
    // The folders of the user's desktop: $XDG_DATA_HOME (or ~/.local/share) and $XDG_DATA_DIRS (or
    // /usr/local/share:/usr/share), each with "applications"; the programs of $PATH.
    static DesktopRegistry FromEnvironment(Registry& store);

    bool KeyExists(RegistryRoot root, std::string_view keyPath) override;
    std::optional<std::string> ReadValue(RegistryRoot root, std::string_view keyPath,
                                         std::string_view name) override;
    void CreateKey(RegistryRoot root, std::string_view keyPath) override;
    void WriteValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                    std::string_view value) override;
    void DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) override;
    void DeleteKey(RegistryRoot root, std::string_view keyPath) override;

  private:
    // The values of a key the desktop answers (name, value), or nullopt when it does not answer the key.
    std::optional<std::vector<std::pair<std::string, std::string>>> DesktopValues(RegistryRoot root,
                                                                                  std::string_view keyPath);
    std::optional<std::string> RegisteredCommand(const std::string& program) const;
    std::optional<std::filesystem::path> FindProgram(const std::string& program) const;

    Registry& store_;
    std::vector<std::filesystem::path> applicationFolders_;
    std::vector<std::filesystem::path> programFolders_;
};

}  // namespace vantrel::platform
