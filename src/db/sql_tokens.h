#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::db {

// One token of a statement, filter or sort text.
struct SqlToken {
    enum class Kind {
        Word,  // name or keyword: letters, digits, "_", "$" and non-ASCII bytes, not starting with a digit
        QuotedName,  // "name", [name] or `name`; text holds the name itself
        Text,        // 'text'; text holds it with '' turned into '
        Number,      // digits with an optional fraction and exponent
        Symbol,      // an operator or punctuation: "<>", "<=", ">=", "!=", "==", "||" or one character
    };
    Kind kind;
    std::string text;
    std::size_t begin;  // offsets of the token in the source text
    std::size_t end;

    // A word equal to keyword without regard to case.
    bool IsKeyword(std::string_view keyword) const;
    bool IsSymbol(std::string_view symbol) const { return kind == Kind::Symbol && text == symbol; }
    bool IsName() const { return kind == Kind::Word || kind == Kind::QuotedName; }
};

// Splits text into tokens; nothing when a quote is not closed.
std::optional<std::vector<SqlToken>> TokenizeSql(std::string_view text);

}  // namespace vantrel::db
