/*
 * Checks the answer window's pure rules, table by table where there are several cases: how option
 * lists and fill-in blanks are split and joined, how ticked options become a stored string of "0"
 * and "1", the captions and marks of the question list, the quota of the optional group, the
 * typing countdown text and the first-show fit of the window to the screen. No window or database
 * is involved, so every expectation follows from the arguments alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "answer/answer_formats.h"
#include "answer/answer_groups.h"
#include "answer/first_show_fit.h"
#include "answer/question_captions.h"
#include "answer/typing_countdown.h"

namespace vantrel::test {
namespace {

using answer::BlankTerminator;

// Each option is taken only up to its "|": "A|tail" yields just "A", and "|" alone yields one
// empty option.
TEST(AnswerFormats, OptionListsEndEveryOptionWithTheSeparator) {
    const struct {
        const char* list;  // as the window keeps it: the stored list with "|" appended
        std::vector<std::string> options;
    } cases[] = {
        {"A|B|C|D|", {"A", "B", "C", "D"}},
        {"A|B|C|D||", {"A", "B", "C", "D", ""}},  // a stored list ending in "|" has one more, empty option
        {"|", {""}},
        {"位（bit）|字节|", {"位（bit）", "字节"}},
        {"A|tail", {"A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer::SplitOptions(c.list), c.options) << c.list;
    }
}

TEST(AnswerFormats, ChoiceAnswersHaveOneCharacterPerOption) {
    EXPECT_EQ(answer::ChoiceAnswer({false, true, false, false}), "0100");
    EXPECT_EQ(answer::ChoiceAnswer({true, false, true, false}), "1010");
    EXPECT_EQ(answer::ChoiceAnswer({true, false}), "10");
    // An all-false tick list is stored as no answer at all, not as a string of zeros.
    EXPECT_EQ(answer::ChoiceAnswer({false, false, false}), std::nullopt) << "nothing ticked: unanswered";
    std::vector<bool> many(17, false);
    many[16] = true;
    // Seventeen options still give seventeen characters, with the tick at index 16 as the last
    // "1".
    EXPECT_EQ(answer::ChoiceAnswer(many), std::string(16, '0') + "1");

    EXPECT_TRUE(answer::TickedIn("0100", 1));
    EXPECT_FALSE(answer::TickedIn("0100", 0));
    // TickedIn reads the character at the option's index, so an index past the stored string
    // counts as unticked rather than failing.
    EXPECT_FALSE(answer::TickedIn("01", 5)) << "a shorter stored answer ticks nothing beyond it";
}

TEST(AnswerFormats, BlanksAreEachEndedByCharacter15) {
    const std::string stored = std::string("ab") + BlankTerminator + BlankTerminator + "xy" + BlankTerminator;
    // Every blank, empty ones too, is followed by its own terminator, so {"ab", "", "xy"} becomes
    // ab, two terminators, xy, one terminator.
    EXPECT_EQ(answer::BlanksAnswer({"ab", "", "xy"}), stored);
    EXPECT_EQ(answer::BlanksAnswer({"", "", ""}), std::nullopt) << "every blank empty: unanswered";
    EXPECT_EQ(answer::SplitBlanks(stored), (std::vector<std::string>{"ab", "", "xy"}));
    EXPECT_EQ(answer::SplitBlanks(std::string("a") + BlankTerminator + "rest"),
              (std::vector<std::string>{"a"}))
        << "text after the last terminator is no blank";
    // An empty stored answer splits into no blanks, not into one empty blank.
    EXPECT_TRUE(answer::SplitBlanks("").empty());
}

TEST(QuestionCaptions, MarksCaptionsAndTypes) {
    // The answered mark comes before the doubt mark, and StripMarks removes both while keeping the
    // brackets and number.
    EXPECT_EQ(answer::ListCaption(5, answer::AnswerMarks(true, true)), "[5√?]");
    EXPECT_EQ(answer::ListCaption(12, answer::AnswerMarks(false, true)), "[12?]");
    EXPECT_EQ(answer::ListCaption(1, answer::AnswerMarks(false, false)), "[1]");
    EXPECT_EQ(answer::StripMarks("[5√?]"), "[5]");

    const struct {
        const char* code;
        const char* caption;
    } types[] = {{"01", "（多选题）"}, {"02", "（单选题）"},
                 {"03", "（判断题）"}, {"04", "（填空题）"},
                 {"05", "（简答题）"}, {"06", "（简答题）"},
                 {"10", "（打字题）"}, {"20", "（操作题）"},
                 {"07", ""},           {"", ""}};
    for (const auto& t : types) {
        // Codes "05" and "06" share one caption; an unknown code such as "07" and an empty code
        // both give an empty caption.
        EXPECT_EQ(answer::TypeCaption(answer::PanelOf(t.code)), t.caption) << t.code;
    }
}

// The third argument is a count and the fourth the group's quota: in 选答题 a count of 1 with a quota
// of 2 may still answer, but 2 or 3 may not.
TEST(AnswerGroups, OptionalQuotaHoldsOnlyInTheOptionalGroup) {
    EXPECT_TRUE(answer::MayAnswerOptional("选答题", 1, 2));
    EXPECT_FALSE(answer::MayAnswerOptional("选答题", 2, 2));
    EXPECT_FALSE(answer::MayAnswerOptional("选答题", 3, 2));
    // Any other group, or an empty one, ignores the quota, even a quota of 0.
    EXPECT_TRUE(answer::MayAnswerOptional("必答题", 5, 2));
    EXPECT_TRUE(answer::MayAnswerOptional("", 5, 0));

    EXPECT_EQ(answer::GroupName(1), "选答题");
    EXPECT_EQ(answer::GroupFitype("操作题"), 2);
    EXPECT_EQ(answer::GroupFitype("其他"), -1);
    // 操作题 gets only the bare heading, without the explanation of the marks.
    EXPECT_EQ(answer::ListLegend("操作题"), "题号 ");
    EXPECT_EQ(answer::ListLegend("必答题"),
              "题号 （蓝色√--已答  ， 黄颜色?--有疑问 ， 单选或判断题：双击答案可放弃该题）");
}

// The boundary is 60 seconds: 61 is still shown as minutes and seconds with spaces, 60 already as
// plain seconds without spaces; 120 keeps an explicit "0 秒".
TEST(TypingCountdown, LongFormAboveOneMinuteShortFormFromOneMinuteDown) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {124, "你的打字时间还剩下 2 分 4 秒"}, {61, "你的打字时间还剩下 1 分 1 秒"},
        {120, "你的打字时间还剩下 2 分 0 秒"}, {60, "你的打字时间还剩下60秒"},
        {0, "你的打字时间还剩下0秒"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer::TypingCountdownText(c.seconds), c.text) << c.seconds;
    }
}

// From the cases: room below is screen minus window, the area grows by at most 50 of it and the
// window by 10 more (254 of room gives 50 and 60, 30 gives 30 and 40); an exact fit adds nothing,
// and a screen 14 short shrinks both by 14 plus 50, 64.
TEST(FirstShowFit, RoomBelowGrowsTheAnswerAreaSmallScreensShrinkIt) {
    const struct {
        int screen;
        int window;
        int windowGrowth;
        int areaGrowth;
    } cases[] = {
        {768, 514, 60, 50},    // room is capped at 50; the window grows 10 more
        {544, 514, 40, 30},    // 30 pixels of room
        {514, 514, 0, 0},      // an exact fit changes nothing
        {500, 514, -64, -64},  // 14 too few, and 50 more
    };
    for (const auto& c : cases) {
        const answer::FirstShowFit fit = answer::FitToScreen(c.screen, c.window);
        EXPECT_EQ(fit.windowGrowth, c.windowGrowth) << c.screen;
        EXPECT_EQ(fit.areaGrowth, c.areaGrowth) << c.screen;
        EXPECT_EQ(fit.listShift, c.areaGrowth) << "the list moves with the area's bottom";
    }
}

}  // namespace
}  // namespace vantrel::test
