/*
 * Byte-level string helpers: literal replacement, taking trailing UTF-8 code points, trimming
 * control characters and spaces, splitting terminator-ended lists, and ASCII case folding. Each
 * takes std::string_view input and returns a new value. No locale is consulted, so bytes above 127
 * pass through unchanged.
 */
#include "services/string_utils.h"

#include <algorithm>

namespace vantrel {

namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsLowChar(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    if (oldText.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    // Searching resumes after the replaced text, so inserted text is never searched again.
    // Replacing "a" with "aa" in "aa" gives "aaaa" and does not loop.
    for (std::size_t at = text.find(oldText); at != std::string_view::npos; at = text.find(oldText, from)) {
        result.append(text.substr(from, at - from));
        result.append(newText);
        from = at + oldText.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string RightChars(std::string_view text, int count) {
    // With a count of 0 or below, the loop never runs and substr(size) gives the empty tail.
    std::size_t start = text.size();
    // Step back one code point at a time: a lead byte is any byte that is not a continuation byte.
    while (count > 0 && start > 0) {
        --start;
        // Continuation bytes are skipped back to their lead byte. For "aé" (61 C3 A9) and count 1,
        // start drops from 3 to 2, then past A9 to 1, which gives "é".
        while (start > 0 && IsUtf8Continuation(text[start])) {
            --start;
        }
        --count;
    }
    return std::string(text.substr(start));
}

std::string TrimLowChars(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsLowChar);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsLowChar).base();
    // When every byte is low, first reaches the end and last comes back to the beginning, so first
    // < last fails and the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

std::vector<std::string> SplitTerminatedList(std::string_view text, char terminator) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (std::size_t at = text.find(terminator); at != std::string_view::npos;
         at = text.find(terminator, from)) {
        // Adjacent terminators give at == from and add nothing, so "a||b|" yields "a" and "b".
        if (at > from) {
            items.emplace_back(text.substr(from, at - from));
        }
        from = at + 1;
    }
    return items;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
    return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The size check must come first, because this form of std::equal reads as many characters of
    // b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace vantrel
