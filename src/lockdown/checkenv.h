#pragma once

#include <string>

namespace vantrel::platform {
class Registry;
}

namespace vantrel::lockdown {

// The missing-text of appList: the checkapp results of its groups ("|"-terminated items), in order; empty
// when every group is satisfied.
std::string checkenv(const std::string& appList, platform::Registry* registry);

// The missing-text of one group of alternative programs ("/"-terminated items; text after the last "/"
// is no alternative). Each alternative A is looked for twice, until one is found: as a registered
// application (the file named by the open command registered for A) and in the application paths (the
// folder registered for A, then A). Each failed lookup appends A and three spaces; a found alternative
// makes the result empty. Without a registry (null) or when it cannot be read, every lookup fails.
std::string checkapp(const std::string& group, platform::Registry* registry);

}  // namespace vantrel::lockdown
