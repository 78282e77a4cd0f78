// Walking, filtering, sorting and locating over the rows held in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

using Numbers = std::vector<int>;

// Walks from First until Eof and collects the field as integers, so the result reflects the filter
// and sort in force. It leaves the cursor moved.
Numbers VisibleValues(Query& query, std::string_view field) {
    Numbers values;
    for (query.First(); !query.Eof(); query.Next()) {
        values.push_back(query.FieldByName(field).AsInteger());
    }
    return values;
}

// The rows cover the edge cases: 'a1' differs from 'A1' only in case, O'K holds an embedded quote,
// and row 6 is all NULLs.
class QueryCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bank = test::CreateDb(dir / "bank", ControlDbSchema());
        bank->ExecuteScript(R"sql(
            INSERT INTO Texampapers (Q_no, FimoduleNo, FipointID, Lisnew) VALUES
                (1, 3, 'A1', 1), (2, 3, 'A1', 0), (3, 3, 'B2', 1), (4, 4, 'O''K', 1), (5, 3, 'a1', 1),
                (6, NULL, NULL, NULL);
        )sql");
    }

    test::TempDir dir;
    std::shared_ptr<Connection> bank;
};

TEST_F(QueryCursorTest, FilterKeepsRowsMatchingEveryCondition) {
    struct Case {
        const char* filter;
        Numbers questions;
    };
    // Field names match without regard to case but values with it, so fipointid='A1' keeps rows 1
    // and 2 but not row 5 ('a1'). Row 6's NULL never equals 3. Contradictory conditions give
    // nothing, a doubled quote stands for one, and numbers may carry a sign.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5, 6}},
        {"FimoduleNo=3", {1, 2, 3, 5}},
        {"FimoduleNo = 3 AND FipointID = 'A1' AND Lisnew = 1", {1}},
        {"fimoduleno=3 and fipointid='A1'", {1, 2}},
        {"FimoduleNo = 3 AND FipointID = 'A1' AND FipointID = 'B2'", {}},
        {"FipointID = 'O''K'", {4}},
        {"FimoduleNo=-1", {}},
        {"Q_no = +2", {2}},
    };
    Query query(bank);
    query.Open("select * from Texampapers");
    for (const Case& c : cases) {
        query.SetFilter(c.filter);
        EXPECT_EQ(VisibleValues(query, "Q_no"), c.questions) << c.filter;
        // RecordCount counts only the rows the filter lets through.
        EXPECT_EQ(query.RecordCount(), static_cast<int>(c.questions.size())) << c.filter;
    }
}

TEST_F(QueryCursorTest, MalformedFilterIsRefusedByName) {
    Query query(bank);
    query.Open("select * from Texampapers");
    query.SetFilter("FimoduleNo=4");
    // Each of these throws a DbError quoting the filter text. Only field=value terms joined by and
    // are accepted, with integer or single-quoted values.
    for (const char* filter : {"FimoduleNo=", "FimoduleNo 3", "FimoduleNo=3 or Lisnew=1", "FipointID='A1",
                               "Nosuch=1", "FimoduleNo=1.5", "=3", "FimoduleNo=3 and", "FimoduleNo=\"3\"",
                               "FimoduleNo>3", "FipointID=-'A1'"}) {
        try {
            query.SetFilter(filter);
            ADD_FAILURE() << "accepted: " << filter;
        } catch (const DbError& error) {
            EXPECT_NE(std::string(error.what()).find(filter), std::string::npos) << error.what();
        }
        // The filter in force stays.
        EXPECT_EQ(VisibleValues(query, "Q_no"), Numbers{4}) << filter;
    }
}

// Sort compares numbers as numbers, so 9 precedes 10 and 33. With Fitype DESC, fiid asc, the rows
// group as Fitype 2 (33), then 1 (9, 10), then 0 (1, 2, 3); field names and directions ignore
// case. An empty sort gives the order the rows were inserted in, here 2, 1, 3 for the Fitype 0
// rows, and the earlier filter stays applied.
TEST_F(QueryCursorTest, SortIsNumericAndStable) {
    auto paper = test::CreateAnswerDb(dir / "paper");
    paper->ExecuteScript(R"sql(
        INSERT INTO Tresults (fiid, Q_no, Fitype) VALUES (10, 110, 1), (2, 102, 0), (1, 101, 0), (33, 133, 2),
                                                        (9, 109, 1), (3, 103, 0);
    )sql");
    Query query(paper);
    query.OpenTable("Tresults", "fiid ASC");
    EXPECT_EQ(VisibleValues(query, "fiid"), (Numbers{1, 2, 3, 9, 10, 33}));
    query.SetSort("Fitype DESC,FIID asc");
    EXPECT_EQ(VisibleValues(query, "fiid"), (Numbers{33, 9, 10, 1, 2, 3}));
    query.SetFilter("Fitype=0");
    EXPECT_EQ(VisibleValues(query, "fiid"), (Numbers{1, 2, 3}));
    query.SetSort("");
    EXPECT_EQ(VisibleValues(query, "fiid"), (Numbers{2, 1, 3}));
    // An unknown direction word or an unknown field is refused.
    EXPECT_THROW(query.SetSort("fiid upward"), DbError);
    EXPECT_THROW(query.SetSort("nosuch ASC"), DbError);
}

TEST_F(QueryCursorTest, LocateFindsTheFirstVisibleRowAndComparesNumbersAsNumbers) {
    Query query(bank);
    query.Open("select * from Texampapers");
    // Field names match without regard to case, and the string "5" finds the integer 5.
    EXPECT_TRUE(query.Locate("q_no", std::int64_t{3}));
    EXPECT_EQ(query.FieldByName("FipointID").AsString(), "B2");
    EXPECT_TRUE(query.Locate("Q_no", std::string("5")));
    EXPECT_EQ(query.FieldByName("FipointID").AsString(), "a1");
    // 'A1' finds row 1 first and never row 5, whose value is 'a1'; Null{} finds the row holding
    // NULL.
    EXPECT_TRUE(query.Locate("FipointID", std::string("A1")));
    EXPECT_EQ(query.FieldByName("Q_no").AsInteger(), 1);
    EXPECT_TRUE(query.Locate("Lisnew", Null{}));
    EXPECT_EQ(query.FieldByName("Q_no").AsInteger(), 6);

    // A miss leaves the position where it was; rows hidden by the filter are not found.
    EXPECT_TRUE(query.Locate("Q_no", std::int64_t{2}));
    // A trailing space or a non-numeric tail is a miss, and the cursor stays on row 2.
    EXPECT_FALSE(query.Locate("FipointID", std::string("a1 ")));
    EXPECT_FALSE(query.Locate("Q_no", std::string("2x")));
    EXPECT_EQ(query.FieldByName("Q_no").AsInteger(), 2);
    query.SetFilter("Lisnew=1");
    // Row 2 has Lisnew 0, so the filter hides it from Locate.
    EXPECT_FALSE(query.Locate("Q_no", std::int64_t{2}));
    EXPECT_THROW(query.Locate("nosuch", std::int64_t{2}), DbError);
}

TEST_F(QueryCursorTest, WalkingPastTheEndKeepsTheLastRow) {
    Query query(bank);
    query.Open("select Q_no from Texampapers where Q_no < 3");
    // Next past the last row sets Eof but leaves the fields of row 2 readable.
    EXPECT_FALSE(query.Eof());
    query.Next();
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldByName("Q_no").AsInteger(), 2);

    // An empty result is at Eof at once and yields NULL for a known field, while unknown names
    // still throw.
    query.Open("select Q_no from Texampapers where 1<>1");
    EXPECT_TRUE(query.Eof());
    EXPECT_TRUE(query.FieldByName("Q_no").IsNull());
    EXPECT_THROW(query.FieldByName("nosuch"), DbError);
    query.Close();
    // After Close the query is inactive and any field access throws.
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(query.FieldByName("Q_no"), DbError);
}

}  // namespace
}  // namespace vantrel::db
