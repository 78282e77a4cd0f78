/*
 * Builds the question list's captions and marks and removes the marks again for the question box.
 * It also maps question type codes to answer panels and their captions.
 */
#include "answer/question_captions.h"

#include "services/string_utils.h"

namespace vantrel::answer {

namespace {

constexpr std::string_view AnsweredMark = "√";
constexpr std::string_view DoubtMark = "?";

}  // namespace

std::string AnswerMarks(bool answered, bool flagged) {
    std::string marks;
    // The answered mark always comes before the doubt mark, so a caption reads "[5√?]" and never
    // "[5?√]".
    if (answered) {
        marks += AnsweredMark;
    }
    if (flagged) {
        marks += DoubtMark;
    }
    return marks;
}

std::string ListCaption(int position, std::string_view marks) {
    return "[" + std::to_string(position) + std::string(marks) + "]";
}

std::string StripMarks(std::string_view caption) {
    return ReplaceAll(ReplaceAll(caption, AnsweredMark, ""), DoubtMark, "");
}

PanelKind PanelOf(std::string_view typeCode) {
    if (typeCode == "01") {
        return PanelKind::Multi;
    }
    if (typeCode == "02") {
        return PanelKind::Single;
    }
    if (typeCode == "03") {
        return PanelKind::Judge;
    }
    if (typeCode == "04") {
        return PanelKind::Blanks;
    }
    // Codes "05" and "06" share the short-answer panel.
    if (typeCode == "05" || typeCode == "06") {
        return PanelKind::Short;
    }
    if (typeCode == "10") {
        return PanelKind::Typing;
    }
    if (typeCode == "20") {
        return PanelKind::Operation;
    }
    // Any other code, an empty one included, gets no panel, and TypeCaption then yields an empty
    // string.
    return PanelKind::None;
}

std::string TypeCaption(PanelKind kind) {
    switch (kind) {
        case PanelKind::Multi:
            return "（多选题）";
        case PanelKind::Single:
            return "（单选题）";
        case PanelKind::Judge:
            return "（判断题）";
        case PanelKind::Blanks:
            return "（填空题）";
        case PanelKind::Short:
            return "（简答题）";
        case PanelKind::Typing:
            return "（打字题）";
        case PanelKind::Operation:
            return "（操作题）";
        case PanelKind::None:
            break;
    }
    // Reached only through PanelKind::None's break.
    return {};
}

}  // namespace vantrel::answer
