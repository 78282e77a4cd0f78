#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Every occurrence of oldText replaced by newText, case-sensitive; an empty oldText changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);

// The last count characters (UTF-8 code points); the whole text when count exceeds its length,
// empty when count is 0 or negative.
std::string RightChars(std::string_view text, int count);

// Removes leading and trailing characters with codes 0 to 32, as every reader of deciphered text does.
std::string TrimLowChars(std::string_view text);

// Items of a name list: each item terminated by terminator; text after the last terminator is not an
// item and empty items are skipped.
std::vector<std::string> SplitTerminatedList(std::string_view text, char terminator = '|');

// ASCII upper-casing (other bytes are left alone), as the system's ANSI case rules do for our texts.
std::string UpperCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vantrel
