#include "db/single_table_select.h"

#include <array>
#include <vector>

#include "db/sql_tokens.h"
#include "db/sqlite_statement.h"

namespace vantrel::db {

namespace {

// Words that make a result more than a plain view of one table's rows when they stand outside brackets.
constexpr std::array<std::string_view, 10> kMultiRowWords = {
    "join", "union", "intersect", "except", "group", "having", "window", "natural", "cross", "from"};

bool IsPlainName(const SqlToken& token) {
    return token.kind == SqlToken::Kind::QuotedName ||
           (token.kind == SqlToken::Kind::Word && !token.IsKeyword("distinct") && !token.IsKeyword("all") &&
            !token.IsKeyword("from"));
}

}  // namespace

std::optional<SingleTableSelect> DetectSingleTableSelect(std::string_view sql) {
    const auto tokens = TokenizeSql(sql);
    if (!tokens || tokens->empty() || !tokens->front().IsKeyword("select")) {
        return std::nullopt;
    }
    const std::vector<SqlToken>& t = *tokens;
    std::size_t i = 1;
    // The select list: "*" or plain column names separated by commas.
    if (i < t.size() && t[i].IsSymbol("*")) {
        ++i;
    } else {
        while (true) {
            if (i >= t.size() || !IsPlainName(t[i])) {
                return std::nullopt;
            }
            ++i;
            if (i < t.size() && t[i].IsSymbol(",")) {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= t.size() || !t[i].IsKeyword("from")) {
        return std::nullopt;
    }
    const std::size_t fromIndex = i++;
    if (i >= t.size() || !t[i].IsName()) {
        return std::nullopt;
    }
    SingleTableSelect shape;
    shape.table = t[i].text;
    ++i;
    // After the table only a condition, an order or a limit may follow (no alias, no second table).
    if (i < t.size() && !t[i].IsKeyword("where") && !t[i].IsKeyword("order") && !t[i].IsKeyword("limit") &&
        !t[i].IsSymbol(";")) {
        return std::nullopt;
    }
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (t[i].IsSymbol("(")) {
            ++depth;
        } else if (t[i].IsSymbol(")")) {
            --depth;
        } else if (depth == 0) {
            for (std::string_view word : kMultiRowWords) {
                if (t[i].IsKeyword(word)) {
                    return std::nullopt;
                }
            }
        }
    }
    const std::size_t listBegin = t[1].begin;
    const std::size_t listEnd = t[fromIndex - 1].end;
    shape.columns = std::string(sql.substr(listBegin, listEnd - listBegin));
    const std::size_t afterSelect = t[0].end;
    shape.withRowid = std::string(sql.substr(0, afterSelect)) + " _rowid_ AS " +
                      QuoteIdentifier(kRowidColumn) + "," + std::string(sql.substr(afterSelect));
    return shape;
}

}  // namespace vantrel::db
