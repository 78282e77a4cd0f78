/*
 * Implements equality and ordering for Value. Both functions first read each side as a number
 * through NumberOf, so numeric texts are treated like integers and doubles, and otherwise fall
 * back to comparing the bytes of texts and blobs. CompareValues first orders by the rank that
 * SortRank gives each kind and compares contents only within one rank.
 */
#include "db/value_compare.h"

#include <optional>
#include <string_view>
#include <variant>

#include "db/value_text.h"

namespace vantrel::db {

namespace {

int CompareNumbers(const Number& a, const Number& b) {
    // Two integers compare exactly as int64. If either side is a double, both compare as doubles,
    // so 5 and 5.0 give 0.
    if (a.integral && b.integral) {
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    }
    return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
}

// Bytes of a text or blob; nothing for other values.
std::optional<std::string_view> BytesOf(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return std::string_view(*text);
    }
    if (const auto* blob = std::get_if<Blob>(&value)) {
        return std::string_view(blob->bytes);
    }
    return std::nullopt;
}

// Position of a value's kind in the sort order.
int SortRank(const Value& value, const std::optional<Number>& number) {
    if (std::holds_alternative<Null>(value)) {
        return 0;
    }
    if (number) {
        return 1;
    }
    // The ranks are Null 0, number 1, non-numeric text 2 and blob 3.
    return std::holds_alternative<Blob>(value) ? 3 : 2;
}

}  // namespace

bool ValuesEqual(const Value& a, const Value& b) {
    const bool aNull = std::holds_alternative<Null>(a);
    const bool bNull = std::holds_alternative<Null>(b);
    if (aNull || bNull) {
        return aNull && bNull;
    }
    const auto aNumber = NumberOf(a);
    const auto bNumber = NumberOf(b);
    if (aNumber && bNumber) {
        return CompareNumbers(*aNumber, *bNumber) == 0;
    }
    const auto aBytes = BytesOf(a);
    const auto bBytes = BytesOf(b);
    // This is reached when at most one side is a number. A number has no bytes, so it never equals
    // a non-numeric text, while a numeric text and a blob with the same bytes are equal.
    return aBytes && bBytes && *aBytes == *bBytes;
}

int CompareValues(const Value& a, const Value& b) {
    const auto aNumber = NumberOf(a);
    const auto bNumber = NumberOf(b);
    const int aRank = SortRank(a, aNumber);
    const int bRank = SortRank(b, bNumber);
    if (aRank != bRank) {
        return aRank < bRank ? -1 : 1;
    }
    if (aRank == 1) {
        return CompareNumbers(*aNumber, *bNumber);
    }
    const auto aBytes = BytesOf(a);
    const auto bBytes = BytesOf(b);
    if (aBytes && bBytes) {
        const int order = aBytes->compare(*bBytes);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    // Only two Nulls reach this point, and they compare as equal.
    return 0;
}

}  // namespace vantrel::db
