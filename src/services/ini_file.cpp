/*
 * Keeps an INI file as ordered sections of ordered key/value entries, parsed from bytes and
 * written back as text. Load reads the file, and a missing or unreadable file gives an empty
 * IniFile. Parse drops a UTF-8 BOM, converts the text with Utf8FromUtf8OrGbk and builds the
 * sections. Every lookup trims names and compares them with ASCII case folded. Writes pass through
 * CheckWritable so that the text from ToText parses back to the same entries, and Save hands that
 * text to WriteFileReplacing. Values with blank edges or a matching pair of outer quotes are
 * quoted on output and unquoted on input.
 */
#include "services/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "services/file_io.h"
#include "services/service_error.h"
#include "services/text_encoding.h"

namespace vantrel {

namespace {

// Parse strips this prefix before decoding, so it never becomes part of the first section or key.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names match without regard to ASCII case; other bytes (Chinese names) must be equal.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// '\n' is not counted as blank because Parse splits lines on it before trimming.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Only a matching pair is removed: a value of one quote character, or one opening with ' and
// closing with ", stays as it is.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value that would not read back as it is (surrounding blanks or quotes) is written inside quotes.
std::string QuoteForWriting(std::string_view value) {
    // " a" is written as "\" a\"", which Parse trims around the quotes and unquotes back to " a".
    // A value that is itself quoted, such as "\"x\"", gets one more pair, so reading it back
    // leaves "\"x\"".
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()))) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

// Digits of one base with no sign; nullopt for an empty or not wholly numeric text, or one above limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars accepts neither a sign nor a "0x" prefix, which is why ParseInteger strips both
    // first. A number too large for 64 bits sets result_out_of_range.
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || ec != std::errc() || ptr != end || value > limit) {
        return std::nullopt;
    }
    return value;
}

// Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$" (also signed). The whole text
// must be the number: "12abc" is not a number. Hexadecimal takes up to 32 bits, read as a bit pattern
// ("$FFFFFFFF" is -1); a decimal outside the int range is not a number.
std::optional<int> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign may come before the prefix: "-0x10" is -16. A bare "0x" or "$" leaves empty digits
    // and is not a number.
    if (text.starts_with("0x") || text.starts_with("0X") || text.starts_with('$')) {
        text.remove_prefix(text.front() == '$' ? 1 : 2);
        const auto value = ParseDigits(text, 16, std::numeric_limits<std::uint32_t>::max());
        if (!value) {
            return std::nullopt;
        }
        // The value is negated in 64-bit unsigned arithmetic and then cut to 32 bits. "-$1"
        // becomes 0xFFFFFFFF, read as -1, and so does "$FFFFFFFF".
        const auto bits = static_cast<std::uint32_t>(negative ? 0 - *value : *value);
        return static_cast<int>(bits);
    }
    // A negative number may go one past INT_MAX, so "-2147483648" is accepted while "2147483648"
    // is not.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    const auto value = ParseDigits(text, 10, limit);
    if (!value) {
        return std::nullopt;
    }
    // The value is negated in 64 bits, so 2147483648 becomes -2147483648 without overflowing on
    // the way to int.
    return negative ? static_cast<int>(0 - static_cast<std::int64_t>(*value)) : static_cast<int>(*value);
}

// Line breaks in a name or value, brackets in a section name, "=" in a key or a leading ";" would all
// change the meaning of the written file, so they are refused rather than written.
void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
    auto hasLineBreak = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    auto fail = [&](const char* what) {
        throw ServiceError("Cannot write INI entry [" + std::string(section) + "] " + std::string(key) +
                           ": " + what);
    };
    const std::string_view trimmedSection = Trim(section);
    const std::string_view trimmedKey = Trim(key);
    // Emptiness is judged on the trimmed name, so "  " is refused, while line breaks and "]" are
    // searched in the untrimmed one.
    if (trimmedSection.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos) {
        fail("the section name is empty or holds a line break or \"]\"");
    }
    // A key starting with ";" or "[" would read back as a comment or a section header.
    if (trimmedKey.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        trimmedKey.front() == ';' || trimmedKey.front() == '[') {
        fail("the key is empty, holds a line break or \"=\", or starts with \";\" or \"[\"");
    }
    if (hasLineBreak(value)) {
        fail("the value holds a line break");
    }
}

// Any open or read failure gives nullopt, so Load treats an unreadable file the same as a missing
// one.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

IniFile IniFile::Load(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
        return {};
    }
    try {
        return Parse(*bytes);
    } catch (const ServiceError& error) {
        // A ServiceError raised while parsing is raised again with the file's name put in front.
        throw ServiceError("Cannot read INI file \"" + file.string() + "\": " + error.what());
    }
}

IniFile IniFile::Parse(std::string_view bytes) {
    if (bytes.starts_with(Utf8Bom)) {
        bytes.remove_prefix(Utf8Bom.size());
    }
    const std::string text = Utf8FromUtf8OrGbk(bytes);
    IniFile ini;
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A "\r\n" ending leaves an empty piece between the two characters, which the empty-line
        // test below skips.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // rfind takes the last "]": "[a]b]" names the section "a]b", and text after the last
            // bracket is ignored.
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                continue;
            }
            // A repeated section header continues the section of the first one.
            const std::string_view name = Trim(line.substr(1, close - 1));
            current = ini.FindSection(name);
            if (current == nullptr) {
                // current is set again at every header, so entries go to the section named by the
                // latest header.
                current = &ini.sections_.emplace_back(Section{std::string(name), {}});
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines before the first header and lines without "=" are dropped. Only the first "="
        // splits, so the value may itself contain "=".
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty()) {
            continue;
        }
        // The first of duplicate keys wins.
        bool known = false;
        for (const Entry& entry : current->entries) {
            known = known || NamesEqual(entry.key, key);
        }
        if (!known) {
            // The value is trimmed before it is unquoted: key= "  a " stores "  a " with its
            // blanks.
            current->entries.push_back(
                Entry{std::string(key), std::string(Unquote(Trim(line.substr(equals + 1))))});
        }
    }
    return ini;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (const Section& section : sections_) {
        if (NamesEqual(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    // The non-const overload reuses the const search; the cast is valid because this object is not
    // const.
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const IniFile::Entry* IniFile::FindEntry(std::string_view section, std::string_view key) const {
    // Both names are trimmed, so " Main " finds a section written [main].
    const Section* found = FindSection(Trim(section));
    if (found == nullptr) {
        return nullptr;
    }
    key = Trim(key);
    for (const Entry& entry : found->entries) {
        if (NamesEqual(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const Entry* entry = FindEntry(section, key);
    return std::string(entry != nullptr ? std::string_view(entry->value) : def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const Entry* entry = FindEntry(section, key);
    if (entry == nullptr) {
        return def;
    }
    // A value that is not wholly a number, such as "12abc", gives def.
    return ParseInteger(entry->value).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Only numbers are read: "yes" or "true" gives the default, while "0" and "$0" give false.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(Trim(section)) != nullptr;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& section : sections_) {
        names.push_back(section.name);
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* found = FindSection(Trim(section)); found != nullptr) {
        for (const Entry& entry : found->entries) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The check runs on the untrimmed names, before they are trimmed for storage.
    CheckWritable(section, key, value);
    section = Trim(section);
    key = Trim(key);
    Section* target = FindSection(section);
    if (target == nullptr) {
        target = &sections_.emplace_back(Section{std::string(section), {}});
    }
    for (Entry& entry : target->entries) {
        if (NamesEqual(entry.key, key)) {
            // An existing key keeps its stored spelling and its position; only its value changes.
            entry.value = value;
            return;
        }
    }
    target->entries.push_back(Entry{std::string(key), std::string(value)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseKey(std::string_view section, std::string_view key) {
    Section* target = FindSection(Trim(section));
    if (target == nullptr) {
        return;
    }
    key = Trim(key);
    // Every entry whose key matches is removed, whatever its case.
    std::erase_if(target->entries, [key](const Entry& entry) { return NamesEqual(entry.key, key); });
}

std::string IniFile::ToText() const {
    std::string text;
    for (const Section& section : sections_) {
        // Sections are separated by one blank line, with none before the first section or after
        // the last.
        if (!text.empty()) {
            text += '\n';
        }
        text += '[' + section.name + "]\n";
        for (const Entry& entry : section.entries) {
            // Comments and dropped lines from the loaded text are not kept, so the output holds
            // only sections and entries.
            text += entry.key + '=' + QuoteForWriting(entry.value) + '\n';
        }
    }
    return text;
}

void IniFile::Save(const std::filesystem::path& file) const {
    // The file is written with privateFile left false, so an existing file keeps its permission
    // bits.
    WriteFileReplacing(file, ToText());
}

}  // namespace vantrel
