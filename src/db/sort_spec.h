#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::db {

// One key of a client-side sort.
struct SortKey {
    std::string field;
    bool descending = false;
};

// Reads a sort: field names, each optionally followed by ASC or DESC (any case), separated by ",",
// e.g. "fiid ASC" or "a ASC,b DESC". A blank sort gives no keys. Anything else raises DbError quoting it.
std::vector<SortKey> ParseSort(std::string_view sort);

}  // namespace vantrel::db
