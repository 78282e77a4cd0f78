#pragma once

#include <stdexcept>

namespace vantrel::db {

// Any failure of the data-access layer; the text says what failed and on which file or statement.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vantrel::db
