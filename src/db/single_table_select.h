#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::db {

// A statement of the shape "select <columns or *> from <table> [where ...] [order by ...] [limit ...]":
// one table, no alias, no join, no distinct, no grouping, no aggregate or computed column. Its rows map
// one to one onto rows of the table, so they can be edited and re-read by row id.
struct SingleTableSelect {
    std::string table;      // the table's name, unquoted
    std::string columns;    // the select list as written ("*" or names joined with ",")
    std::string withRowid;  // the statement with the row id as an extra first column
};

// The name under which the row id is read; it is never shown as a field.
inline constexpr std::string_view kRowidColumn = "vantrel_rowid";

// Recognises the shape above (keywords in any case); anything else, or text it cannot read, gives nothing
// and is treated as a read-only result.
std::optional<SingleTableSelect> DetectSingleTableSelect(std::string_view sql);

}  // namespace vantrel::db
