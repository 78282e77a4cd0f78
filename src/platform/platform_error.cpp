/*
 * Turns an errno value into PlatformError message text using strerror.
 */
#include "platform/platform_error.h"

#include <cstring>

namespace vantrel::platform {

std::string ErrorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace vantrel::platform
