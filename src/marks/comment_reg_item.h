#pragma once

#include <string>

namespace vantrel::marks {

inline constexpr const char* PropertySheetHandlersKey = "*\\shellex\\PropertySheetHandlers";
inline constexpr const char* SummaryPageHandler = "{883373C3-BF89-11D1-BE35-080036B11A03}";

// Hides (del) or restores (Create) the file manager's summary property page while property marks are used.
void delCommentRegItem(const std::string& key, const std::string& item);
void CreateCommentRegItem(const std::string& key, const std::string& item);

}  // namespace vantrel::marks
