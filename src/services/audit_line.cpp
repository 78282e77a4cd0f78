/*
 * Turns audit entries into tab-separated text lines and back. FormatAuditLine runs every piece
 * through OnOneLine, so the only tabs left are separators and Fields can split a line into the
 * same fields. ParseAuditLine then reads the time, the event and name=value pairs.
 */
#include "services/audit_line.h"

#include <ctime>

namespace vantrel {
namespace {

constexpr char Separator = '\t';

std::string OnOneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    // Each tab ends a field, so "a\t\tb" gives "a", "" and "b", and a trailing tab gives an empty
    // last field. When no tab is left, substr takes the rest.
    while (true) {
        const std::size_t end = line.find(Separator);
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<std::string> AuditEntry::Value(std::string_view name) const {
    for (const AuditValue& value : values) {
        if (value.name == name) {
            return value.value;
        }
    }
    return std::nullopt;
}

std::string AuditTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string FormatAuditLine(const AuditEntry& entry) {
    std::string line = OnOneLine(entry.time) + Separator + OnOneLine(entry.event);
    for (const AuditValue& value : entry.values) {
        line += Separator + OnOneLine(value.name) + '=' + OnOneLine(value.value);
    }
    return line + '\n';
}

std::optional<AuditEntry> ParseAuditLine(std::string_view line) {
    const std::vector<std::string_view> fields = Fields(line);
    // A line with fewer than two fields, or with an empty time or event, gives nothing.
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
        return std::nullopt;
    }
    AuditEntry entry{std::string(fields[0]), std::string(fields[1]), {}};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        // The split is at the first '=', so "path=a=b" gives the name "path" and the value "a=b".
        // A field without '=' becomes a name with an empty value.
        const std::size_t equals = fields[i].find('=');
        if (equals == std::string_view::npos) {
            entry.values.push_back({std::string(fields[i]), {}});
        } else {
            entry.values.push_back(
                {std::string(fields[i].substr(0, equals)), std::string(fields[i].substr(equals + 1))});
        }
    }
    return entry;
}

}  // namespace vantrel
