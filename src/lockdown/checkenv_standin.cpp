#include "lockdown/checkenv.h"

namespace vantrel::lockdown {

// Stand-in until the required-application check is built: every application counts as present.
std::string checkenv(const std::string& /*appList*/) {
    return {};
}

}  // namespace vantrel::lockdown
