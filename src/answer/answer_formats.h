#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::answer {

// The separator that ends every blank of a stored fill-in answer (character code 15).
inline constexpr char BlankTerminator = '\x0F';

// The option texts of a choice question: every run of characters before a "|" is one option, so an empty
// run gives an option with empty text and text after the last "|" is no option. The answer window keeps the
// option list with one "|" appended, so that the last option counts too.
std::vector<std::string> SplitOptions(std::string_view optionsWithSeparator);

// A stored choice answer: one character per option in option order, "1" ticked and "0" not ("0100": the
// second of four). Nothing when no option is ticked: the question is unanswered then.
std::optional<std::string> ChoiceAnswer(const std::vector<bool>& ticked);

// Whether option index (0-based) is ticked in a stored choice answer; characters past the end are not.
bool TickedIn(std::string_view storedAnswer, std::size_t index);

// A stored fill-in answer: every blank's text followed by the terminator, the last one included. Nothing
// when every blank is empty: the question is unanswered then.
std::optional<std::string> BlanksAnswer(const std::vector<std::string>& blanks);

// The blank texts of a stored fill-in answer: the pieces before each terminator, in order; text after the
// last terminator is no blank.
std::vector<std::string> SplitBlanks(std::string_view storedAnswer);

}  // namespace vantrel::answer
