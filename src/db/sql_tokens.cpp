/*
 * Splits SQL text into word, number, quoted text, quoted name and symbol tokens. Each token
 * records its start and end offsets in the source, so callers can cut pieces of the original text.
 * Whitespace separates tokens and is dropped, and comments are not recognised. An unclosed quote
 * makes the whole result empty, which callers treat as unreadable text.
 */
#include "db/sql_tokens.h"

#include <array>

#include "db/ascii_case.h"

namespace vantrel::db {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes at or above 0x80 count as letters, so UTF-8 names tokenise as single words.
bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A $ may appear inside a word but cannot start one.
bool IsWordPart(char c) {
    return IsWordStart(c) || IsDigit(c) || c == '$';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reads a quoted run starting at text[i] (the opening quote); a doubled closing quote stands for itself.
// Returns the offset after the closing quote, or nothing when it is missing.
std::optional<std::size_t> ReadQuoted(std::string_view text, std::size_t i, char close, std::string& out) {
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] != close) {
            out += text[j];
            continue;
        }
        // A doubled quote stands for one quote, so 'it''s' gives it's. Square brackets cannot be
        // escaped this way: in [a]]b] the name is a, and the next ] becomes a symbol token.
        if (close != ']' && j + 1 < text.size() && text[j + 1] == close) {
            out += close;
            ++j;
            continue;
        }
        return j + 1;
    }
    return std::nullopt;
}

// An exponent is taken only when a digit follows the e or its sign. In "1e", the e is left to
// start a word token.
std::size_t ReadNumber(std::string_view text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            i = j;
            while (i < text.size() && IsDigit(text[i])) {
                ++i;
            }
        }
    }
    return i;
}

}  // namespace

bool SqlToken::IsKeyword(std::string_view keyword) const {
    return kind == Kind::Word && EqualsIgnoringCase(text, keyword);
}

std::optional<std::vector<SqlToken>> TokenizeSql(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kTwoCharSymbols = {"<>", "<=", ">=", "!=", "==", "||"};
    std::vector<SqlToken> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        SqlToken token{SqlToken::Kind::Symbol, {}, i, i};
        std::optional<std::size_t> end;
        if (c == '\'') {
            token.kind = SqlToken::Kind::Text;
            end = ReadQuoted(text, i, '\'', token.text);
        } else if (c == '"' || c == '[' || c == '`') {
            token.kind = SqlToken::Kind::QuotedName;
            end = ReadQuoted(text, i, c == '[' ? ']' : c, token.text);
        } else if (IsDigit(c)) {
            token.kind = SqlToken::Kind::Number;
            end = ReadNumber(text, i);
            // Numbers, words and symbols keep their source slice as text, while quoted tokens keep
            // only their unquoted content.
            token.text = text.substr(i, *end - i);
        } else if (IsWordStart(c)) {
            token.kind = SqlToken::Kind::Word;
            std::size_t j = i;
            while (j < text.size() && IsWordPart(text[j])) {
                ++j;
            }
            end = j;
            token.text = text.substr(i, j - i);
        } else {
            end = i + 1;
            // Any other character is a one-character symbol unless it starts one of the listed
            // pairs. For example, <= is one token, but => is = followed by >.
            for (std::string_view symbol : kTwoCharSymbols) {
                if (text.substr(i, 2) == symbol) {
                    end = i + 2;
                }
            }
            token.text = text.substr(i, *end - i);
        }
        // Only the quoted branches can leave end empty, which means their closing quote is
        // missing.
        if (!end) {
            return std::nullopt;
        }
        token.end = *end;
        tokens.push_back(std::move(token));
        i = *end;
    }
    return tokens;
}

}  // namespace vantrel::db
