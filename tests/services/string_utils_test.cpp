#include "services/string_utils.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ReplaceAll, ReplacesEveryOccurrenceCaseSensitively) {
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    const Case cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "aa", "b", "ba"},          // scanning goes on after the replaced text
        {"a--b", "-", "", "ab"},           // an empty new text deletes
        {"abc", "", "x", "abc"},           // an empty old text changes nothing
        {"Abc abc", "abc", "x", "Abc x"},  // case matters
        {"x", "x", "xx", "xx"},            // the new text is not searched again
        {"考生@考生", "考生", "学生", "学生@学生"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.expected) << c.text << " / " << c.oldText;
    }
}

TEST(RightChars, CountsCharactersNotBytes) {
    struct Case {
        const char* text;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 1, "c"}, {"abc", 3, "abc"}, {"abc", 5, "abc"},         {"abc", 0, ""},     {"abc", -2, ""},
        {"", 3, ""},     {"a考", 1, "考"},  {"考生文件夹", 2, "件夹"}, {"A:\\", 2, ":\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RightChars(c.text, c.count), c.expected) << c.text << " / " << c.count;
    }
}

TEST(TrimLowChars, RemovesControlCharactersAndSpacesAtBothEnds) {
    EXPECT_EQ(TrimLowChars(std::string("\0\t abc d \r\n\x01", 13)), "abc d");
    EXPECT_EQ(TrimLowChars(std::string("\0 \x1f", 3)), "");
    EXPECT_EQ(TrimLowChars("考生"), "考生");  // bytes above 127 are not low characters
}

TEST(SplitTerminatedList, TakesOnlyTerminatedNonEmptyItems) {
    using Items = std::vector<std::string>;
    EXPECT_EQ(SplitTerminatedList("a|b"), Items{"a"});
    EXPECT_EQ(SplitTerminatedList("a|b|"), (Items{"a", "b"}));
    EXPECT_EQ(SplitTerminatedList("|"), Items{});
    EXPECT_EQ(SplitTerminatedList("a||"), Items{"a"});
    EXPECT_EQ(SplitTerminatedList("||b|"), Items{"b"});
    EXPECT_EQ(SplitTerminatedList(""), Items{});
    EXPECT_EQ(SplitTerminatedList("word/winword/", '/'), (Items{"word", "winword"}));
}

TEST(CaseRules, OnlyAsciiLettersChangeCase) {
    EXPECT_EQ(UpperCase("abc考z09"), "ABC考Z09");
    EXPECT_TRUE(EqualsIgnoreCase("KtrvBMWQ", "ktrvbmwq"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
    EXPECT_FALSE(EqualsIgnoreCase("a[", "A{"));  // '[' and '{' differ by the case bit but are not letters
}

}  // namespace
}  // namespace vantrel
