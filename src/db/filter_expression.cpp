/*
 * Turns a filter string into FilterCondition entries by walking the tokens from TokenizeSql with
 * one index. Each loop pass consumes one "[and] name = [sign] value" group, and every group after
 * the first must begin with "and". Any deviation raises through Malformed, naming the offending
 * token or "the end". A field named twice yields two conditions; duplicates are not merged.
 */
#include "db/filter_expression.h"

#include <optional>

#include "db/db_error.h"
#include "db/sql_tokens.h"
#include "db/value_text.h"

namespace vantrel::db {

namespace {

[[noreturn]] void Malformed(std::string_view filter, std::string_view problem) {
    throw DbError("malformed filter \"" + std::string(filter) + "\": " + std::string(problem));
}

// For "Q_no =" the index runs past the last token, so the message reads "found the end".
std::string Describe(const std::vector<SqlToken>& tokens, std::size_t i) {
    return i < tokens.size() ? "\"" + tokens[i].text + "\"" : "the end";
}

}  // namespace

std::vector<FilterCondition> ParseFilter(std::string_view filter) {
    const auto tokens = TokenizeSql(filter);
    if (!tokens) {
        Malformed(filter, "a quote is not closed");
    }
    const std::vector<SqlToken>& t = *tokens;
    std::vector<FilterCondition> conditions;
    std::size_t i = 0;
    // With no tokens the loop never runs and the result is empty.
    while (i < t.size()) {
        if (!conditions.empty()) {
            if (!t[i].IsKeyword("and")) {
                Malformed(filter, "expected \"and\" before " + Describe(t, i));
            }
            ++i;
        }
        if (i >= t.size() || !t[i].IsName()) {
            Malformed(filter, "expected a field name, found " + Describe(t, i));
        }
        FilterCondition condition{t[i].text, Null{}};
        ++i;
        if (i >= t.size() || !t[i].IsSymbol("=")) {
            Malformed(filter, "expected \"=\" after " + condition.field + ", found " + Describe(t, i));
        }
        ++i;
        // A sign is its own token and is glued to the number text before parsing, so "- 5" parses
        // as "-5" and gives -5.
        std::string sign;
        if (i < t.size() && (t[i].IsSymbol("-") || t[i].IsSymbol("+"))) {
            sign = t[i].text;
            ++i;
        }
        // A sign before a quoted text is refused: "= -'A'" falls through to the error branch.
        if (i < t.size() && t[i].kind == SqlToken::Kind::Text && sign.empty()) {
            condition.value = t[i].text;
        } else if (i < t.size() && t[i].kind == SqlToken::Kind::Number) {
            // A number token that is not whole, such as 2.5, raises here.
            const auto number = ParseNumber(sign + t[i].text);
            if (!number || !number->integral) {
                Malformed(filter, "the value of " + condition.field + " is not a whole number: " + t[i].text);
            }
            condition.value = number->integer;
        } else {
            Malformed(filter, "expected a whole number or a text in single quotes for " + condition.field +
                                  ", found " + Describe(t, i));
        }
        // Steps past the value token so the next pass starts at "and" or at the end.
        ++i;
        conditions.push_back(std::move(condition));
    }
    return conditions;
}

}  // namespace vantrel::db
