/*
 * Tests the file-time ledger: addfilestime writes one Tfiletime row per listed name with that
 * file's last write time. WriteTimeUnchanged decides, from a stored time and a current one,
 * whether a file is still untouched. LedgerTest gives each test a fresh answer database and an
 * empty student folder, and Rows reads the ledger back in stored order.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "db/query.h"
#include "marks/file_time_ledger.h"
#include "services/file_services.h"
#include "support/db_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

class LedgerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        adocon_ = CreateAnswerDb(dir_ / "answers");
        fs::create_directories(folder_);
    }

    struct Row {
        std::string fname;
        db::Value initime;
    };
    std::vector<Row> Rows() {
        db::Query ledger(adocon_);
        ledger.Open("select * from Tfiletime");
        std::vector<Row> rows;
        for (ledger.First(); !ledger.Eof(); ledger.Next()) {
            rows.push_back(
                {ledger.FieldByName("fname").AsString(), ledger.FieldByName("initime").AsVariant()});
        }
        return rows;
    }

    TempDir dir_;
    fs::path folder_ = dir_ / "student";
    std::shared_ptr<db::Connection> adocon_;
};

TEST_F(LedgerTest, OneRowPerListedNameInListOrder) {
    WriteFile(folder_ / "b.doc", "b");
    WriteFile(folder_ / "sub" / "a.xls", "a");
    // Empty names between bars are skipped and a repeated name gets a second row. A missing file
    // gets a Null time, and trailing.txt, which lacks a closing bar, is not recorded, leaving four
    // rows.
    marks::addfilestime(adocon_, "b.doc|missing.txt||sub/a.xls|b.doc|trailing.txt", folder_.string());

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4U);
    const char* names[] = {"b.doc", "missing.txt", "sub/a.xls", "b.doc"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fname, names[i]);
    }
    EXPECT_EQ(rows[0].initime, db::Value{FileWriteTime(folder_ / "b.doc")});
    EXPECT_EQ(rows[1].initime, db::Value{db::Null{}}) << "a missing file has no recorded time";
    EXPECT_EQ(rows[2].initime, db::Value{FileWriteTime(folder_ / "sub" / "a.xls")});

    // A list with no bar at all adds no row.
    marks::addfilestime(adocon_, "only-name-without-terminator", folder_.string());
    EXPECT_EQ(Rows().size(), 4U);
}

// The completion check's rule, on what the ledger stored.
TEST_F(LedgerTest, OnlyAnUntouchedFileStillHasItsRecordedTime) {
    const fs::path file = folder_ / "notes.txt";
    WriteFile(file, "hello");
    marks::addfilestime(adocon_, "notes.txt|later.txt|", folder_.string());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2U);

    EXPECT_TRUE(marks::WriteTimeUnchanged(rows[0].initime, FileWriteTime(file)));

    // A save with the same contents still moves the write time.
    WriteFile(file, "hello");
    // Moving the time two seconds on makes it differ even when the rewrite lands in the same
    // timestamp tick.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    EXPECT_FALSE(marks::WriteTimeUnchanged(rows[0].initime, FileWriteTime(file)));

    // A file that appeared after the ledger was written counts as saved.
    WriteFile(folder_ / "later.txt", "new");
    // The Null stored for later.txt does not match the time of the file written since.
    EXPECT_FALSE(marks::WriteTimeUnchanged(rows[1].initime, FileWriteTime(folder_ / "later.txt")));
}

}  // namespace
}  // namespace vantrel::test
