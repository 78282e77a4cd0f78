/*
 * Turns the examinee's ticks and blank texts into the strings kept in Tresults and back. An answer
 * with nothing ticked or filled becomes nothing, so the store can mark the question unanswered.
 */
#include "answer/answer_formats.h"

namespace vantrel::answer {

namespace {

// Pieces of text each ended by terminator; text after the last one is dropped. Empty pieces count.
std::vector<std::string> TerminatedPieces(std::string_view text, char terminator) {
    std::vector<std::string> pieces;
    std::string pending;
    for (char c : text) {
        if (c == terminator) {
            // A terminator ends the pending piece even when that piece is empty, so "a||b|" gives
            // "a", "", "b". A trailing "c" with no terminator after it never reaches pieces.
            pieces.push_back(std::move(pending));
            pending.clear();
        } else {
            pending.push_back(c);
        }
    }
    return pieces;
}

}  // namespace

std::vector<std::string> SplitOptions(std::string_view optionsWithSeparator) {
    return TerminatedPieces(optionsWithSeparator, '|');
}

std::optional<std::string> ChoiceAnswer(const std::vector<bool>& ticked) {
    std::string answer;
    bool any = false;
    for (bool t : ticked) {
        // Ticks {false, true, false} give "010". An empty vector gives nothing.
        answer.push_back(t ? '1' : '0');
        any = any || t;
    }
    if (!any) {
        return std::nullopt;
    }
    return answer;
}

bool TickedIn(std::string_view storedAnswer, std::size_t index) {
    return index < storedAnswer.size() && storedAnswer[index] == '1';
}

std::optional<std::string> BlanksAnswer(const std::vector<std::string>& blanks) {
    std::string answer;
    bool any = false;
    for (const std::string& blank : blanks) {
        answer += blank;
        // Blanks {"x", ""} give "x" followed by two terminators. An empty blank still adds its
        // terminator, so the later blanks keep their positions.
        answer.push_back(BlankTerminator);
        any = any || !blank.empty();
    }
    if (!any) {
        return std::nullopt;
    }
    return answer;
}

std::vector<std::string> SplitBlanks(std::string_view storedAnswer) {
    return TerminatedPieces(storedAnswer, BlankTerminator);
}

}  // namespace vantrel::answer
