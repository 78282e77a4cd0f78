#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One value of an audit event: its name and its text.
struct AuditValue {
    std::string name;
    std::string value;
    bool operator==(const AuditValue&) const = default;
};

// One event of an audit trail as a person reads it: when (local time, to the second), what, and its values.
struct AuditEntry {
    std::string time;
    std::string event;
    std::vector<AuditValue> values;
    // The value named name, or nothing.
    std::optional<std::string> Value(std::string_view name) const;
};

// "2025-03-01 09:30:12" in the local time zone.
std::string AuditTimeText(std::chrono::system_clock::time_point when);

// The entry as one line: time, event and each "name=value", separated by tabs and ended by a line break.
// Tabs and line breaks inside a value (or a name or the event) become blanks, so that every entry stays
// one line whatever it carries.
std::string FormatAuditLine(const AuditEntry& entry);

// The entry of one line (without its line break); nothing when the line has no time and event.
std::optional<AuditEntry> ParseAuditLine(std::string_view line);

}  // namespace vantrel
