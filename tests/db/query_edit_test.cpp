// Editing, inserting, posting and refreshing rows through a query.

#include <gtest/gtest.h>

#include <string>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

// Each test gets a new answer database in its own temporary folder, so rows added by one test
// never reach another.
class QueryEditTest : public ::testing::Test {
  protected:
    void SetUp() override { paper = test::CreateAnswerDb(dir / "vtexampaperdb"); }

    // Runs a statement and reads column n of its first row as an integer, so every statement
    // passed here must name its value n; with "select fiid as n" it gives the fiid of the first
    // matching row.
    int Count(const std::string& sql) {
        Query query(paper);
        query.Open(sql);
        return query.FieldByName("n").AsInteger();
    }

    test::TempDir dir;
    std::shared_ptr<Connection> paper;
};

TEST_F(QueryEditTest, EditOfAnEmptyResultInsertsTheRowAndLaterEditsUpdateIt) {
    Query session(paper);
    session.Open("select * from Texamconf");
    // The table starts empty, so the Edit below has no current row to change.
    ASSERT_EQ(session.RecordCount(), 0);
    session.Edit();
    session.SetField("examineeid", std::string("2024001"));
    session.SetField("abcentflag", std::string("1"));
    session.SetField("endtime", Null{});
    // With no row to edit, Post inserts one: RecordCount goes from 0 to 1, and the column is still
    // found when named in upper case.
    session.Post();
    EXPECT_EQ(session.RecordCount(), 1);
    EXPECT_EQ(session.FieldByName("EXAMINEEID").AsString(), "2024001");

    session.Edit();
    session.Edit();  // already editing: harmless, the pending change stays
    session.SetField("abcentflag", std::string("2"));
    session.SetField("examusetime", std::int64_t{-15});
    session.Post();
    // One row in total shows that the second Post updated the inserted row instead of adding
    // another; the next count checks that all three values, the negative integer included, were
    // written.
    EXPECT_EQ(Count("select count(*) as n from Texamconf"), 1);
    EXPECT_EQ(Count("select count(*) as n from Texamconf where abcentflag='2' and examusetime=-15 and "
                    "examineeid='2024001'"),
              1);
}

TEST_F(QueryEditTest, PostWritesOnlyTheEditedRowAndKeepsWhatTheDatabaseHolds) {
    test::AddPaperRows(*paper, 5);
    Query table(paper);
    table.OpenTable("Tresults", "fiid ASC");
    // AddPaperRows gave five rows; the row with Q_no 1003 is the one with fiid 3, as checked after
    // Post.
    ASSERT_TRUE(table.Locate("Q_no", std::int64_t{1003}));
    table.Edit();
    table.SetField("Done_s", std::int64_t{1});  // stored as text by the column's type
    // The text holds a quote and a statement: the count of 5 and the lookup with the quote doubled
    // show that it is stored verbatim and that nothing in it is run.
    table.SetField("stu_ans", std::string("A'B; DELETE FROM Tresults"));
    // Before Post the field already reads back the pending text.
    EXPECT_EQ(table.FieldByName("stu_ans").AsString(), "A'B; DELETE FROM Tresults");
    table.Post();
    // After Post the field holds the stored text "1", not the integer set above, so the row
    // matches what the database holds.
    EXPECT_EQ(table.FieldByName("Done_s").AsVariant(), Value(std::string("1")));
    EXPECT_EQ(table.FieldByName("fiid").AsInteger(), 3);

    EXPECT_EQ(Count("select count(*) as n from Tresults"), 5);
    EXPECT_EQ(Count("select count(*) as n from Tresults where Done_s='1'"), 1);
    EXPECT_EQ(Count("select fiid as n from Tresults where stu_ans='A''B; DELETE FROM Tresults'"), 3);
}

TEST_F(QueryEditTest, CancelAndModesGuardTheRow) {
    test::AddPaperRows(*paper, 2);
    Query table(paper);
    table.OpenTable("Tresults", "fiid ASC");
    // SetField outside Edit or Insert throws.
    EXPECT_THROW(table.SetField("Done_s", std::string("1")), DbError);
    table.Edit();
    // An unknown column throws but leaves the edit open, as the next SetField shows.
    EXPECT_THROW(table.SetField("nosuch", std::string("1")), DbError);
    table.SetField("Done_s", std::string("1"));
    table.Cancel();
    // Cancel drops the pending change, and the field shows its stored value again.
    EXPECT_EQ(table.FieldByName("Done_s").AsString(), "0");
    table.Insert();
    table.Cancel();
    // Neither cancelled change reached the table: no row has Done_s '1', and no blank row with a
    // null fiid was inserted.
    EXPECT_EQ(Count("select count(*) as n from Tresults where Done_s='1' or fiid is null"), 0);

    // Moving on with a pending change posts it rather than dropping it.
    table.Edit();
    table.SetField("Q_flag", std::string("1"));
    // Next posts the edit of the first row, and Count returns 1, the fiid of that row.
    table.Next();
    EXPECT_EQ(Count("select fiid as n from Tresults where Q_flag='1'"), 1);
}

TEST_F(QueryEditTest, RefreshSeesChangesMadeThroughAnotherConnection) {
    test::AddPaperRows(*paper, 1);
    Query session(paper);
    session.Open("select * from Texamconf");
    Query table(paper);
    table.Open("select * from Tresults");

    // A second connection to the same file changes rows behind both open queries.
    auto other = Connection::Open(dir / "vtexampaperdb", test::kDbPassword);
    other->Execute("INSERT INTO Texamconf (examineeid, examusetime) VALUES ('2024001', 600)");
    other->Execute("UPDATE Tresults SET stu_ans='C'");

    // The query keeps showing the values it read when it was opened until Refresh reads the
    // current row again.
    EXPECT_TRUE(table.FieldByName("stu_ans").IsNull());
    table.Refresh();
    EXPECT_EQ(table.FieldByName("stu_ans").AsString(), "C");

    session.Refresh();  // no row to re-read: the statement runs again
    ASSERT_EQ(session.RecordCount(), 1);
    // With a row now present, Refresh reads that row again and sees the update to 565.
    other->Execute("UPDATE Texamconf SET examusetime=565");
    session.Refresh();
    EXPECT_EQ(session.FieldByName("examusetime").AsInteger(), 565);

    other->Execute("DELETE FROM Texamconf");
    // Once the row is gone, Refresh throws instead of keeping stale values.
    EXPECT_THROW(session.Refresh(), DbError);
}

TEST_F(QueryEditTest, FieldsConvertAsCallersReadThem) {
    struct Case {
        Value value;
        std::string text;
        int integer;
        bool boolean;
    };
    // Worked conversions: the double 0.25 reads as integer 0 and 45123.5 as 45124, so doubles
    // round to the nearest integer. 3.0 reads as the text "3". The text " 7 " keeps its spaces but
    // reads as integer 7. "0", empty text and NULL are false, and every other value here is true.
    const Case cases[] = {
        {Null{}, "", 0, false},
        {std::int64_t{-42}, "-42", -42, true},
        {3.0, "3", 3, true},
        {0.25, "0.25", 0, true},
        {45123.5, "45123.5", 45124, true},
        {std::string("12"), "12", 12, true},
        {std::string(" 7 "), " 7 ", 7, true},
        {std::string("0"), "0", 0, false},
        {std::string(""), "", 0, false},
    };
    Query query(paper);
    for (const Case& c : cases) {
        // Opening again replaces the previous result, and each value is bound to the ? parameter
        // with its own type.
        query.Open("select ? as v", {c.value});
        const Field field = query.FieldByName("V");
        EXPECT_EQ(field.AsString(), c.text);
        EXPECT_EQ(field.AsInteger(), c.integer) << c.text;
        EXPECT_EQ(field.AsBoolean(), c.boolean) << c.text;
        // Only the NULL case reports IsNull; empty text is not NULL.
        EXPECT_EQ(field.IsNull(), std::holds_alternative<Null>(c.value));
    }
    query.Open("select ? as v, ? as t, ? as big, ? as d",
               {std::string("abc"), std::string("true"), std::int64_t{1} << 40, Null{}});
    // Text that is not a number cannot be read as an integer, a boolean or a date.
    EXPECT_THROW(query.FieldByName("v").AsInteger(), DbError);
    EXPECT_THROW(query.FieldByName("v").AsBoolean(), DbError);
    EXPECT_THROW(query.FieldByName("v").AsDateTime(), DbError);
    // The text "true" reads as a boolean although it is not a number.
    EXPECT_TRUE(query.FieldByName("t").AsBoolean());
    // 1 << 40 is beyond what an int holds, so AsInteger throws instead of cutting the value.
    EXPECT_THROW(query.FieldByName("big").AsInteger(), DbError);
    // A NULL date reads as 0.0.
    EXPECT_EQ(query.FieldByName("d").AsDateTime(), 0.0);
}

TEST_F(QueryEditTest, SaveToFileWritesTheBlobBytes) {
    // The length is given so that the zero byte stays one of the five bytes; 0xff checks that
    // bytes above 127 are kept.
    const std::string bytes("BM\0\x01\xff", 5);
    Query query(paper);
    query.Open("select ? as qimage", {Blob{bytes}});
    const auto file = dir / "q1.bmp";
    // A longer file already there must be replaced in full, not just overwritten at its start.
    test::WriteFile(file, "old content that is longer");
    query.FieldByName("qimage").SaveToFile(file);
    EXPECT_EQ(test::ReadFile(file), bytes);
    // Afterwards the folder holds only the database file and q1.bmp.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no temp file left

    // A folder that does not exist makes SaveToFile throw DbError.
    EXPECT_THROW(query.FieldByName("qimage").SaveToFile(dir / "no" / "such" / "folder.bmp"), DbError);
}

}  // namespace
}  // namespace vantrel::db
