#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

enum class RegistryRoot { ClassesRoot, LocalMachine };

// A hierarchical key store with named string values, for the few settings other programs of the
// desktop look for (the file manager's property page handler) and for the application lookups of the
// required-application check. Key paths separate names with "\"; empty parts (a leading "\") are
// ignored, and names match without regard to ASCII case. The value named "" is a key's default value.
// Writes raise PlatformError; callers that must stay silent catch it.
class Registry {
  public:
    virtual ~Registry() = default;

    // A key exists when it was created, holds a value, or has a subkey.
    virtual bool KeyExists(RegistryRoot root, std::string_view keyPath) = 0;
    // nullopt when the key or the value is missing.
    virtual std::optional<std::string> ReadValue(RegistryRoot root, std::string_view keyPath,
                                                 std::string_view name) = 0;
    // Creates the key (and the keys above it) when missing.
    virtual void CreateKey(RegistryRoot root, std::string_view keyPath) = 0;
    // Creates the key when missing and sets the value.
    virtual void WriteValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                            std::string_view value) = 0;
    // Removes one value; a missing key or value is not an error.
    virtual void DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) = 0;
    // Removes the key with its values and subkeys; a missing key is not an error.
    virtual void DeleteKey(RegistryRoot root, std::string_view keyPath) = 0;

  protected:
    Registry() = default;
    Registry(const Registry&) = default;
    Registry& operator=(const Registry&) = default;
};

// The registry kept in one JSON file. Every call reads the file; every change writes a complete new
// file beside it and renames it into place, so a crash leaves the old or the new store, never half of
// one. A missing file is an empty store; a damaged one raises PlatformError rather than being replaced.
class FileRegistry final : public Registry {
  public:
    explicit FileRegistry(std::filesystem::path file);

    bool KeyExists(RegistryRoot root, std::string_view keyPath) override;
    std::optional<std::string> ReadValue(RegistryRoot root, std::string_view keyPath,
                                         std::string_view name) override;
    void CreateKey(RegistryRoot root, std::string_view keyPath) override;
    void WriteValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                    std::string_view value) override;
    void DeleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) override;
    void DeleteKey(RegistryRoot root, std::string_view keyPath) override;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

// The user's registry file: $XDG_CONFIG_HOME/vantrel/registry.json, or ~/.config/vantrel/registry.json
// when XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path DefaultRegistryFile();

}  // namespace vantrel::platform
