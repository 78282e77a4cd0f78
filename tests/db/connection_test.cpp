/*
 * Checks Connection opening, creation, parameter binding and transactions against keyed database
 * files in temporary folders. Open must fail with a DbError naming the file for a missing file, an
 * empty file, a file of other bytes or a wrong password. Create must refuse a path that already
 * exists. ErrorOf captures the message so tests can look for both the reason and the path in it.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include <string>

#include "db/db_error.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::db {
namespace {

using test::kDbPassword;

// Runs f and returns the DbError text it raised (fails the test when it raised nothing).
template <typename F>
std::string ErrorOf(F&& f) {
    // Returns the message of the first DbError thrown by f. Other exception types pass through; if
    // nothing is thrown, a failure is recorded and an empty string is returned.
    try {
        f();
    } catch (const DbError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no DbError raised";
    return {};
}

TEST(ConnectionTest, KeyedFileOpensOnlyWithItsPassword) {
    test::TempDir dir;
    const auto file = dir / "vtexampaperdb";
    test::CreateAnswerDb(file)->Execute("INSERT INTO Tfiletime (fname) VALUES ('a.doc')");

    auto connection = Connection::Open(file, kDbPassword);
    Query query(connection);
    query.Open("select * from Tfiletime");
    EXPECT_EQ(query.RecordCount(), 1);

    // A wrong key is reported with the file's path, in the same words as a file that is no
    // database at all.
    const std::string error = ErrorOf([&] { Connection::Open(file, "wrong"); });
    EXPECT_NE(error.find("wrong password or not an exam database"), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

TEST(ConnectionTest, FilesThatAreNoExamDatabaseAreRefused) {
    test::TempDir dir;
    const auto missing = dir / "missing";
    // Opening a missing path fails and must not leave a new empty file behind.
    std::string error = ErrorOf([&] { Connection::Open(missing, kDbPassword); });
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(missing));

    // An empty file would open with any password as a database without tables.
    const auto empty = dir / "empty";
    test::WriteFile(empty, "");
    error = ErrorOf([&] { Connection::Open(empty, kDbPassword); });
    EXPECT_NE(error.find(empty.string()), std::string::npos) << error;

    const auto text = dir / "text";
    // 4096 bytes of text are refused and left byte for byte as they were.
    test::WriteFile(text, std::string(4096, 'x'));
    error = ErrorOf([&] { Connection::Open(text, kDbPassword); });
    EXPECT_NE(error.find("not an exam database"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(text), std::string(4096, 'x'));
}

TEST(ConnectionTest, CreateRefusesAnExistingFileAndWritesAKeyedFile) {
    test::TempDir dir;
    const auto file = dir / "new.db";
    // Create writes a non-empty keyed file that opens with its own password only.
    Connection::Create(file, kDbPassword)->Close();
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_NO_THROW(Connection::Open(file, kDbPassword));
    EXPECT_THROW(Connection::Open(file, "other"), DbError);

    const std::string error = ErrorOf([&] { Connection::Create(file, kDbPassword); });
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
}

TEST(ConnectionTest, ParametersAreBoundNotPasted) {
    test::TempDir dir;
    auto connection = test::CreateAnswerDb(dir / "db");
    // Quotes, a semicolon, an SQL comment, a newline and non-ASCII text must all arrive as plain
    // data; the blob holds a NUL byte.
    const std::string hostile = "O'Brien \"x\"; DROP TABLE Tresults; -- 试卷\n";
    const std::string bytes("\0\1\2'", 4);
    // One parameter of each bound type: string, Blob, 64-bit integer and double.
    connection->Execute("INSERT INTO Texamconf (note, info, Exam_no, endtime) VALUES (?, ?, ?, ?)",
                        {hostile, Blob{bytes}, std::int64_t{7}, 45123.25});

    Query query(connection);
    query.Open("select * from Texamconf where note=?", {hostile});
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("note").AsString(), hostile);
    EXPECT_EQ(query.FieldByName("info").AsVariant(), Value(Blob{bytes}));
    // 45123.25 comes back exactly, with its fraction kept.
    EXPECT_EQ(query.FieldByName("endtime").AsDateTime(), 45123.25);
    // Tresults still exists, so the hostile text was never run as SQL.
    EXPECT_NO_THROW(query.Open("select * from Tresults"));

    // Fewer arguments than placeholders fail, and so does a string holding two statements.
    EXPECT_THROW(connection->Execute("DELETE FROM Tresults WHERE fiid=?", {}), DbError);
    EXPECT_THROW(connection->Execute("DELETE FROM Tresults; DELETE FROM Tfiletime"), DbError);
}

TEST(ConnectionTest, TransactionsCommitOrRollBack) {
    test::TempDir dir;
    auto connection = test::CreateAnswerDb(dir / "db");
    // The rolled-back insert leaves no row and the committed one stays, so exactly one row,
    // 'kept', is read back.
    connection->BeginTransaction();
    connection->Execute("INSERT INTO Tfiletime (fname) VALUES ('gone')");
    connection->Rollback();
    connection->BeginTransaction();
    connection->Execute("INSERT INTO Tfiletime (fname) VALUES ('kept')");
    connection->Commit();

    Query query(connection);
    query.Open("select fname from Tfiletime");
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("fname").AsString(), "kept");

    query.Close();
    // After Close the connection reports itself closed and refuses further statements.
    connection->Close();
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_THROW(connection->Execute("DELETE FROM Tfiletime"), DbError);
}

}  // namespace
}  // namespace vantrel::db
