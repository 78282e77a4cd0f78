#pragma once

#include <string>
#include <string_view>

namespace vantrel::answer {

// The marks of a question in the question list: "√" when it is answered, then "?" when the examinee
// flagged it as doubtful.
std::string AnswerMarks(bool answered, bool flagged);

// The caption of a question list item: "[" position (1-based) marks "]", for example "[5√?]".
std::string ListCaption(int position, std::string_view marks);

// The caption without its marks ("[5√?]" gives "[5]"), as the question box shows it.
std::string StripMarks(std::string_view caption);

// Which answer panel a question type code ("02" single choice ...) is shown with.
enum class PanelKind { None, Single, Multi, Judge, Blanks, Short, Typing, Operation };
PanelKind PanelOf(std::string_view typeCode);

// The type caption shown above the question ("（单选题）" ...); empty for PanelKind::None.
std::string TypeCaption(PanelKind kind);

}  // namespace vantrel::answer
