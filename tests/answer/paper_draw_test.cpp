/*
 * Tests the helpers behind a drawn paper: picktoken's splitting, ShuffleIdentifiers and its uneven
 * weights, shufflelist over a query, and drawpaper. drawpaper reads slot settings from TCL1–TCL3,
 * appends a drawn row to TpaperqesNo and copies the exam number and counts into the session.
 * DrawTest builds a control database holding five bank questions and password rows, and SetSlot
 * rewrites the slot tables before each case. Candidates finds every question a slot can draw by
 * rerunning drawpaper with a FixedRandom at each position of the range it was asked for.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "answer/paper_draw.h"
#include "db/query.h"
#include "services/text_cipher.h"
#include "session/paper_connection.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

using answer::RandomSource;

// A random source that always answers the same position (clamped to the range asked for) and records the
// ranges it was asked for.
struct FixedRandom {
    int answer = 0;
    std::vector<int> ranges;
    RandomSource Source() {
        return [this](int n) {
            ranges.push_back(n);
            // An answer past the range gives its last position, e.g. answer 5 with n = 3 gives 2.
            return std::min(answer, n - 1);
        };
    }
};

TEST(PickToken, TakesTheNthPieceOrTheRestWhenTheSeparatorRunsOut) {
    struct Case {
        const char* text;
        int n;
        const char* piece;
    } cases[] = {{"12,7,33", 1, "12"}, {"12,7,33", 2, "7"}, {"12,7,33", 3, "33"}, {"12,7,33", 5, "33"},
                 {"12,7,", 3, ""},     {"", 1, ""},         {"12,7", 0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer::picktoken(c.text, ",", c.n), c.piece) << c.text << " #" << c.n;
    }
}

TEST(ShuffleIdentifiers, GivesEveryIdentifierOnce) {
    // An empty list gives an empty result and one identifier stays as it is; five identifiers come
    // back as a permutation of themselves.
    EXPECT_TRUE(answer::ShuffleIdentifiers({}, answer::SeededRandom(1)).empty());
    EXPECT_EQ(answer::ShuffleIdentifiers({"42"}, answer::SeededRandom(1)), std::vector<std::string>{"42"});
    auto shuffled = answer::ShuffleIdentifiers({"1", "2", "3", "4", "5"}, answer::SeededRandom(3));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// Drawing 0 .. m and taking 0 as 1 gives the first remaining identifier two chances in m + 1.
TEST(ShuffleIdentifiers, FirstRemainingIdentifierHasDoubleWeight) {
    const std::vector<std::string> ids{"a", "b", "c", "d"};
    // A fixed seed makes the frequencies repeatable from run to run.
    const RandomSource random = answer::SeededRandom(20240301);
    constexpr int kRuns = 40000;
    std::map<std::string, int> firstPicks;
    std::map<std::string, int> secondPicksAfterA;
    int startsWithA = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto shuffled = answer::ShuffleIdentifiers(ids, random);
        ++firstPicks[shuffled[0]];
        if (shuffled[0] == "a") {
            ++startsWithA;
            ++secondPicksAfterA[shuffled[1]];
        }
    }
    // With four identifiers m = 4, so "a" is expected 2 times in 5 and each other identifier 1
    // time in 5, within 0.015 over 40000 runs.
    EXPECT_NEAR(firstPicks["a"] / double(kRuns), 2.0 / 5, 0.015);
    for (const char* other : {"b", "c", "d"}) {
        EXPECT_NEAR(firstPicks[other] / double(kRuns), 1.0 / 5, 0.015) << other;
    }
    // Once "a" is taken, "b" is the first remaining one: 2 chances in 4.
    EXPECT_NEAR(secondPicksAfterA["b"] / double(startsWithA), 2.0 / 4, 0.02);
    EXPECT_NEAR(secondPicksAfterA["c"] / double(startsWithA), 1.0 / 4, 0.02);
}

// A paper bank with a small question bank and the draw settings of one slot.
class DrawTest : public ::testing::Test {
  protected:
    struct BankQuestion {
        int number;
        int module;
        std::string point;
        int isNew;
    };

    void SetUp() override {
        const auto file = dir_ / "bank";
        connection_ = CreateDb(file, db::ControlDbSchema());
        session_.PaperBank = std::make_unique<app::PaperConnection>(file, std::string(kDbPassword));
        session_.TextCipherKey = std::string(TextCipherKey);
        const BankQuestion bank[] = {
            {10, 1, "P1", 0}, {11, 1, "P2", 1}, {12, 1, "P2", 0}, {20, 2, "Q", 0}, {30, 3, "O'Neil", 0}};
        for (const BankQuestion& q : bank) {
            connection_->Execute(
                "insert into Texampapers (Q_no, Fitype, FimoduleNo, FipointID, Lisnew) values "
                "(?, 0, ?, ?, ?)",
                {std::int64_t{q.number}, std::int64_t{q.module}, q.point, std::int64_t{q.isNew}});
        }
        // The row whose stored password has surrounding spaces carries exam number 5.
        connection_->Execute("insert into TpaperpwdNo (paperpwd, Exam_no) values ('other', 4), (' pw1 ', 5)");
    }

    // Clears all three slot tables so each case sees a single slot. TCL3 sets new-first and the
    // counts 7 and 2, which the draw later copies into the session.
    void SetSlot(int module, const std::vector<std::string>& points, bool newFirst) {
        connection_->Execute("delete from TCL1");
        connection_->Execute("delete from TCL2");
        connection_->Execute("delete from TCL3");
        connection_->Execute("insert into TCL1 (FimoduleNo) values (?)", {std::int64_t{module}});
        for (const std::string& point : points) {
            connection_->Execute("insert into TCL2 (FimoduleNo, FipointID) values (?, ?)",
                                 {std::int64_t{module}, point});
        }
        connection_->Execute("insert into TCL3 (Lisnewfirst, bdNeedNo, xdNeedNo) values (?, 7, 2)",
                             {std::int64_t{newFirst ? 1 : 0}});
    }

    // The Q_no of the last drawn row.
    int LastDrawn() {
        // Returns the Q_no of the row read last, or 0 when TpaperqesNo is empty.
        db::Query rows(connection_);
        rows.Open("select * from TpaperqesNo");
        int last = 0;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            last = rows.FieldByName("Q_no").AsInteger();
        }
        return last;
    }

    // Every question the slot can draw: the draw is repeated for each position of the range it asks for.
    std::set<int> Candidates() {
        FixedRandom probe;
        answer::drawpaper(session_, "PW1", probe.Source());
        std::set<int> drawn{LastDrawn()};
        // The probe run already covers position 0. When drawpaper asked for no range, the loop is
        // skipped.
        const int range = probe.ranges.empty() ? 0 : probe.ranges.back();
        for (int position = 1; position < range; ++position) {
            FixedRandom fixed{position, {}};
            answer::drawpaper(session_, "PW1", fixed.Source());
            drawn.insert(LastDrawn());
        }
        return drawn;
    }

    TempDir dir_;
    std::shared_ptr<db::Connection> connection_;
    app::ExamSession session_;
};

TEST_F(DrawTest, SlotDrawsFromItsModuleAndKnowledgePoint) {
    struct Case {
        const char* what;
        int module;
        std::vector<std::string> points;
        bool newFirst;
        std::set<int> candidates;
    } cases[] = {
        {"one knowledge point", 1, {"P1"}, false, {10}},
        {"two knowledge points: the whole module", 1, {"P1", "P2"}, false, {10, 11, 12}},
        {"no knowledge point: the whole module", 1, {}, false, {10, 11, 12}},
        {"new questions first", 1, {}, true, {11}},
        {"new first, but the point has no new question", 1, {"P1"}, true, {10}},
        {"new first without any new question", 2, {}, true, {20}},
        {"a point that names no question: the module", 2, {"Z"}, false, {20}},
        {"a point with a quote", 3, {"O'Neil"}, false, {30}},
        {"an empty slot", 9, {}, false, {-1}},
    };
    for (const Case& c : cases) {
        SetSlot(c.module, c.points, c.newFirst);
        EXPECT_EQ(Candidates(), c.candidates) << c.what;
    }
}

TEST_F(DrawTest, DrawnRowsCarryTheExamNumberOfThePasswordAndTheSettingsReplaceTheCounts) {
    SetSlot(2, {}, false);
    struct Case {
        const char* password;
        int encrypt;
        std::int64_t examNo;
    } cases[] = {{"pw1", 0, 5}, {" pw1", 0, 0}, {"PW1", 1, 5}, {"nothing", 0, 0}};
    for (const Case& c : cases) {
        connection_->Execute("delete from TpaperqesNo");
        connection_->Execute("delete from TpaperpwdNo");
        // The enciphered case stores the ciphertext of the same spaced password.
        const std::string stored = c.encrypt == 1 ? AesEncryptText(" pw1 ", TextCipherKey, 0) : " pw1 ";
        connection_->Execute("insert into TpaperpwdNo (paperpwd, Exam_no) values (?, 5)", {stored});
        session_.EncryptFlag = c.encrypt;
        // Resetting the count to 0 shows that the 7 checked below comes from the settings.
        session_.RequiredCount = 0;
        answer::drawpaper(session_, c.password, answer::SeededRandom(1));
        db::Query rows(connection_);
        rows.Open("select * from TpaperqesNo");
        ASSERT_EQ(rows.RecordCount(), 1) << c.password;
        EXPECT_EQ(rows.FieldByName("Exam_no").AsInteger(), c.examNo) << c.password;
        EXPECT_EQ(session_.RequiredCount, 7);
        EXPECT_EQ(session_.OptionalCount, 2);
    }
}

TEST_F(DrawTest, ShuffledGroupListsComeFromTheStatement) {
    auto bank = session_.PaperBank->Get();
    // A query with no rows gives an empty list, and a single row gives its one value.
    EXPECT_TRUE(answer::shufflelist(bank, "select Q_no from Texampapers where 1<>1", answer::SeededRandom(1))
                    .empty());
    EXPECT_EQ(
        answer::shufflelist(bank, "select Q_no from Texampapers where Q_no=20", answer::SeededRandom(1)),
        std::vector<std::string>{"20"});
    auto all =
        answer::shufflelist(bank, "select Q_no from Texampapers where FimoduleNo=1", answer::SeededRandom(9));
    // The result is shuffled, so it is sorted before being compared.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(answer::JoinIdentifiers(all), "10,11,12");
}

}  // namespace
}  // namespace vantrel::test
