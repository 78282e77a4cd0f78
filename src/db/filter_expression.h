#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace vantrel::db {

// One "field = value" test of a client-side filter.
struct FilterCondition {
    std::string field;
    Value value;  // a whole number or a text
};

// Reads a filter: equality tests joined with "and" (any case), each a field name, "=", and a whole number
// (optionally signed) or a text in single quotes ('' inside stands for one quote), e.g.
// "FimoduleNo = 3 AND FipointID = 'A1' AND Lisnew = 1". A blank filter gives no conditions. Anything else
// raises DbError quoting the filter and saying what is wrong.
std::vector<FilterCondition> ParseFilter(std::string_view filter);

}  // namespace vantrel::db
