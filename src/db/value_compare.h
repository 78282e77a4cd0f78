#pragma once

#include "db/value.h"

namespace vantrel::db {

// The equality of locating and filtering. Values compare as numbers when both read as numbers (so the
// integer 5, the double 5.0 and the text "5" are equal); otherwise texts and blobs compare byte by byte,
// exactly, and a number never equals a text that is not a number. Null equals only Null.
bool ValuesEqual(const Value& a, const Value& b);

// The order of client-side sorting: Null first, then numbers (numeric texts included) by value, then other
// texts byte by byte, then blobs. Negative, zero or positive as a is before, with or after b.
int CompareValues(const Value& a, const Value& b);

}  // namespace vantrel::db
