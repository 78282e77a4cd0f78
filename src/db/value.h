#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::db {

struct Null {
    bool operator==(const Null&) const = default;
};
// Raw bytes of a blob column.
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// A column value or a bound parameter. Date-time values are doubles (days since 1899-12-30).
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;
using Params = std::vector<Value>;

}  // namespace vantrel::db
