#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// Raised by the stateless services on failure. Services never show anything themselves; the caller
// decides whether the text reaches a message box, a fallback or nothing.
class ServiceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vantrel
