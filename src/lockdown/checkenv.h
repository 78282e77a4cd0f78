#pragma once

#include <string>

namespace vantrel::lockdown {

// Names the applications of appList ("|"-terminated items, "/"-separated alternatives) that are not
// installed; empty when all are present.
std::string checkenv(const std::string& appList);

}  // namespace vantrel::lockdown
