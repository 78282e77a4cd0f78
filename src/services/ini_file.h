#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// An INI file read and written with the Windows profile-file rules: section and key names match without
// regard to (ASCII) case, missing files, sections and keys give the default, values are trimmed and may
// be quoted. Files written by Windows tools in GBK are read as well as UTF-8 ones; text is UTF-8 inside.
class IniFile {
  public:
    IniFile() = default;
    // A missing or unreadable file gives an empty IniFile.
    static IniFile Load(const std::filesystem::path& file);
    static IniFile Parse(std::string_view text);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Read as an integer; any value other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseKey(std::string_view section, std::string_view key);

    std::string ToText() const;
    // Written to a temporary file beside the target, flushed and renamed; raises ServiceError.
    void Save(const std::filesystem::path& file) const;

  private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Entry* FindEntry(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
};

}  // namespace vantrel
