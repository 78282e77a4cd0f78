/*
 * Parses a sort text into keys using the SQL tokenizer. After the first key, only a comma followed
 * by a name may come. A word other than ASC or DESC after a name is left for the next round, where
 * it fails the comma check. For example, "a foo" is rejected before "foo".
 */
#include "db/sort_spec.h"

#include "db/db_error.h"
#include "db/sql_tokens.h"

namespace vantrel::db {

namespace {

[[noreturn]] void Malformed(std::string_view sort, std::string_view problem) {
    throw DbError("malformed sort \"" + std::string(sort) + "\": " + std::string(problem));
}

}  // namespace

std::vector<SortKey> ParseSort(std::string_view sort) {
    const auto tokens = TokenizeSql(sort);
    if (!tokens) {
        Malformed(sort, "a quote is not closed");
    }
    const std::vector<SqlToken>& t = *tokens;
    std::vector<SortKey> keys;
    std::size_t i = 0;
    while (i < t.size()) {
        if (!keys.empty()) {
            if (!t[i].IsSymbol(",")) {
                Malformed(sort, "expected \",\" before \"" + t[i].text + "\"");
            }
            ++i;
        }
        if (i >= t.size() || !t[i].IsName()) {
            Malformed(sort, "expected a field name");
        }
        // Keys are ascending unless DESC follows. For example, "a,b DESC" gives a ascending, then
        // b descending.
        SortKey key{t[i].text, false};
        ++i;
        if (i < t.size() && t[i].IsKeyword("desc")) {
            key.descending = true;
            ++i;
        } else if (i < t.size() && t[i].IsKeyword("asc")) {
            ++i;
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace vantrel::db
