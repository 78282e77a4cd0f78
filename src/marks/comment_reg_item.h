#pragma once

#include <string>

namespace vantrel::platform {
class Registry;
}

namespace vantrel::marks {

inline constexpr const char* PropertySheetHandlersKey = "*\\shellex\\PropertySheetHandlers";
inline constexpr const char* SummaryPageHandler = "{883373C3-BF89-11D1-BE35-080036B11A03}";
inline constexpr const char* SummaryPageName = "Summary Properties Page";

// Hides the file manager's summary property page while property marks are used: the handler key item
// below key (in the classes root) is deleted when it exists. Registry errors are raised.
void delCommentRegItem(platform::Registry& registry, const std::string& key, const std::string& item);

// Restores the page: the handler key item below key is created with its default value when it is missing;
// an existing key keeps its value. Registry errors are raised.
void CreateCommentRegItem(platform::Registry& registry, const std::string& key, const std::string& item);

}  // namespace vantrel::marks
