// The statements the client issues must run as written and give what their callers read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

// Each test opens two databases in a temporary folder: the answer database and a control database
// filled with fixed rows.
class QueryStatementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paper = test::CreateAnswerDb(dir / "vtexampaperdb");
        bank = test::CreateDb(dir / "VTEXAMCTRLDB", ControlDbSchema());
        // Exam 1 owns questions 1, 3, 4 and 5, and exam 2 owns question 2; questions 5 and 4 are
        // inserted out of order to test the sort below.
        bank->ExecuteScript(R"sql(
            INSERT INTO TpaperpwdNo VALUES ('pw1', 1, 'morning', 'a.doc|b.xls|');
            INSERT INTO TpaperpwdNo VALUES ('pw2', 2, 'afternoon', '');
            INSERT INTO Texampapers (Q_no, Fitype, Sbtype_no) VALUES (1, 0, '02'), (2, 0, '03'), (3, 1, '04'),
                                                                     (5, 2, '20'), (4, 2, '10');
            INSERT INTO TpaperqesNo VALUES (1, 1), (1, 3), (1, 4), (1, 5), (2, 2);
            INSERT INTO TCL1 VALUES (3), (4);
        )sql");
    }

    // The values of one column over the rows of a statement, as text.
    std::vector<std::string> Column(const std::shared_ptr<Connection>& connection, const std::string& sql,
                                    std::string_view field) {
        Query query(connection);
        query.Open(sql);
        std::vector<std::string> values;
        // Values are collected as text from the first row until Eof, so a statement with no rows
        // gives an empty vector.
        for (query.First(); !query.Eof(); query.Next()) {
            values.push_back(query.FieldByName(field).AsString());
        }
        return values;
    }

    test::TempDir dir;
    std::shared_ptr<Connection> paper;
    std::shared_ptr<Connection> bank;
};

using Strings = std::vector<std::string>;

TEST_F(QueryStatementsTest, BankStatementsReturnWhatCallersRead) {
    // Of exam 1's questions 1, 3, 4 and 5, only question 1 has Fitype 0; question 2 has Fitype 0
    // too but belongs to exam 2.
    EXPECT_EQ(
        Column(bank,
               "select Q_no from Texampapers where Fitype=0 and Q_no in (select Q_no from TpaperqesNo where "
               "exam_no=1)",
               "Q_no"),
        Strings{"1"});
    // Questions 4 and 5 have Fitype 2. The order by puts 4 before 5 although 5 was inserted first,
    // and the field name in lower case still matches.
    EXPECT_EQ(
        Column(
            bank,
            "select Q_no from Texampapers where Fitype=2 and Q_no in (1,3,4,5) order by Q_no asc,Sbtype_no",
            "q_no"),
        (Strings{"4", "5"}));
    // Questions 1 and 2 share Fitype 0 and question 3 has 1, so distinct leaves two values; the
    // table name in lower case is accepted.
    EXPECT_EQ(Column(bank, "select distinct Fitype from texampapers where Q_no in (1,2,3)", "FITYPE"),
              (Strings{"0", "1"}));
    // No question -1 exists, so no rows come back.
    EXPECT_EQ(Column(bank, "select distinct Fitype from texampapers where Q_no in (-1)", "Fitype"),
              Strings{});
    // The trailing space in the statement does no harm, and TCL1's column is read as FimoduleNo.
    EXPECT_EQ(Column(bank, "select * from TCL1 ", "FimoduleNo"), (Strings{"3", "4"}));
    // The highest of 1, 3, 4, 5 and 2 is 5, read back under its alias written in upper case.
    EXPECT_EQ(Column(bank, "select max(Q_no) as aa from TpaperqesNo", "AA"), Strings{"5"});
    EXPECT_EQ(Column(bank, "select paperpwd, Exam_no from TpaperpwdNo", "exam_no"), (Strings{"1", "2"}));
    // A condition that is never true gives no rows.
    EXPECT_EQ(Column(bank, "select * from Texamfiles where 1<>1", "fname"), Strings{});
}

TEST_F(QueryStatementsTest, CountsOnAnswersStartAtZero) {
    // A count on an empty table is one row holding 0, not an empty result.
    EXPECT_EQ(Column(paper, "select count(*) as ss from Tresults where Done_s='1'", "ss"), Strings{"0"});
    test::AddPaperRows(*paper, 3);
    paper->Execute("UPDATE Tresults SET Done_s='1' WHERE fiid IN (1, 3)");
    EXPECT_EQ(Column(paper, "select count(*) as ss from Tresults where Done_s='1'", "SS"), Strings{"2"});
    // Of the two rows marked done, exactly one has Q_no 1001 or 1002.
    EXPECT_EQ(
        Column(paper, "select count(*) as mq from Tresults where Q_no in (1001,1002) and Done_s='1'", "mq"),
        Strings{"1"});
}

TEST_F(QueryStatementsTest, AlwaysFalseConditionGivesColumnsForInserts) {
    Query query(paper);
    // An always-false condition returns no rows but does return the table's columns, ready for
    // Insert.
    query.Open("select * from Tfiletime where 1<>1");
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_TRUE(query.Eof());
    // The names come back as declared, in table order.
    EXPECT_EQ(query.FieldNames(), (Strings{"fname", "initime"}));
    // A name with non-ASCII characters and a folder part must be stored and read back unchanged.
    for (const char* name : {"考生文件夹/a.doc", "b.xls"}) {
        query.Insert();
        query.SetField("FNAME", std::string(name));
        query.SetField("initime", 45000.5);
        query.Post();
    }
    // A NULL date is accepted on insert.
    query.Insert();
    query.SetField("fname", std::string("missing.txt"));
    query.SetField("initime", Null{});
    query.Post();
    // The three rows come back in the order they were posted.
    EXPECT_EQ(Column(paper, "select * from Tfiletime", "fname"),
              (Strings{"考生文件夹/a.doc", "b.xls", "missing.txt"}));
}

TEST_F(QueryStatementsTest, OnlyPlainSingleTableResultsCanBeEdited) {
    // An aggregate, a distinct, a max, a join and an aliased column each give a result that does
    // not map back to one table's columns, so Edit refuses every one of them.
    for (const char* readOnly :
         {"select count(*) as ss from Texampapers", "select distinct Fitype from texampapers",
          "select max(Q_no) as aa from TpaperqesNo",
          "select p.Q_no from Texampapers p join TpaperqesNo q on p.Q_no = q.Q_no",
          "select Q_no as n from Texampapers"}) {
        Query query(bank);
        query.Open(readOnly);
        EXPECT_THROW(query.Edit(), DbError) << readOnly;
    }

    Query query(bank);
    // A subquery in the condition still leaves a plain single-table result, and that result can be
    // edited.
    query.Open("select paperpwd, Exam_no from TpaperpwdNo where paperpwd in (select 'pw2')");
    ASSERT_EQ(query.RecordCount(), 1);
    query.Edit();
    query.SetField("exam_no", std::int64_t{7});
    query.Post();
    // The pw2 row changed its Exam_no from 2 to 7, and the pw1 row kept 1.
    EXPECT_EQ(Column(bank, "select Exam_no from TpaperpwdNo order by Exam_no", "Exam_no"),
              (Strings{"1", "7"}));
}

}  // namespace
}  // namespace vantrel::db
