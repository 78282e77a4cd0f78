/*
 * Turns Values into text and reads numbers out of text. NumberOf is the entry point used for
 * comparison: it passes integers and doubles through and hands text to ParseNumber, which tries an
 * exact integer before a double.
 */
#include "db/value_text.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>
#include <variant>

namespace vantrel::db {

std::string ValueToText(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // 64 bytes holds the shortest round-trip form of any double, so to_chars has room
                // here.
                char buffer[64];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
                return std::string(buffer, result.ptr);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else {
                return v.bytes;
            }
        },
        value);
}

std::optional<Number> ParseNumber(std::string_view text) {
    // std::from_chars takes no leading plus, so one is removed here. "+-3" is then refused, since
    // from_chars would otherwise read it as "-3".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const char* const end = text.data() + text.size();
    std::int64_t integer = 0;
    const auto whole = std::from_chars(text.data(), end, integer);
    // The integer must use the whole text. "12" is integral, while "1e3" stops at "e" and falls
    // through to the double reading, giving a non-integral 1000.
    if (whole.ec == std::errc() && whole.ptr == end) {
        return Number{true, integer, static_cast<double>(integer)};
    }
    double real = 0;
    const auto fraction = std::from_chars(text.data(), end, real, std::chars_format::general);
    // Integer text too large for int64 fails the first parse and is read as a double here. The
    // isfinite check turns away "inf" and "nan".
    if (fraction.ec == std::errc() && fraction.ptr == end && std::isfinite(real)) {
        return Number{false, 0, real};
    }
    return std::nullopt;
}

std::optional<Number> NumberOf(const Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return Number{true, *integer, static_cast<double>(*integer)};
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // A double keeps integral false even when it is whole, so 5.0 compares by its real value.
        return Number{false, 0, *real};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return ParseNumber(*text);
    }
    return std::nullopt;
}

}  // namespace vantrel::db
