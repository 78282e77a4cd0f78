#pragma once

#include <stdexcept>
#include <string>

namespace vantrel::platform {

// Raised by the platform layer when an operating-system call fails in a way the caller must hear about.
class PlatformError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "<what>: <strerror(error)>", for PlatformError texts.
std::string ErrorText(const std::string& what, int error);

}  // namespace vantrel::platform
