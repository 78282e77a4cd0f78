#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/value.h"

namespace vantrel::db {

// A value read as a number: whole numbers stay exact, others are doubles.
struct Number {
    bool integral = false;
    std::int64_t integer = 0;
    double real = 0;
};

// The text form of a value: Null is empty, integers are decimal, doubles the shortest text that reads back
// to the same double (no trailing zeros: 3.0 is "3", 0.25 is "0.25"), blobs their bytes.
std::string ValueToText(const Value& value);

// The whole text as a decimal number ("12", "-3", "0.5", "1e3"); no blanks, no trailing characters.
std::optional<Number> ParseNumber(std::string_view text);

// Integers and doubles as they are, text when it reads wholly as a number; Null and blobs are no number.
std::optional<Number> NumberOf(const Value& value);

}  // namespace vantrel::db
