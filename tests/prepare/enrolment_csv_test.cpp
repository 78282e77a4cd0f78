/*
 * Checks that the enrolment list parser turns spreadsheet CSV exports into ticket-and-name pairs,
 * and that it refuses faulty rows with a message carrying the file label and line. It also checks
 * that a drive prepared from such a list enrols just its rows. The first two tests call
 * ParseEnrolmentCsv on in-memory bytes under the label "list.csv". The third writes a GBK file to
 * a temporary folder, reads it with ReadEnrolmentCsv, prepares an exam and reads the enrolment
 * back from the info database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/exam_files.h"
#include "db/query.h"
#include "prepare/enrolment_csv.h"
#include "services/text_encoding.h"
#include "support/exam_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using prepare::Examinee;

// Reduces examinees to (ticket, name) pairs so whole results compare with EXPECT_EQ and print
// readably on failure; order is kept, so each comparison also checks row order.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<Examinee>& examinees) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Examinee& e : examinees) {
        pairs.emplace_back(e.ticket, e.name);
    }
    return pairs;
}

TEST(EnrolmentCsv, ReadsTheExportsOfCommonSpreadsheetPrograms) {
    using List = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::string bytes;
        List expected;
    };
    // The header rows of the first and third cases are absent from the expected lists, so the
    // parser must drop them. The third case expects several things: the empty line and the row of
    // bare commas vanish, the spaces around 1002 and around the quoted field go, and the third
    // column is ignored.
    const Case cases[] = {
        {"GBK with a header row and CR LF", GbkFromUtf8("准考证号,姓名\r\n1001,张三\r\n1002,李四\r\n"),
         List{{"1001", "张三"}, {"1002", "李四"}}},
        {"UTF-8 with a byte-order mark, no header, no final line break",
         "\xEF\xBB\xBF"
         "1001,张三\n1002,李四",
         List{{"1001", "张三"}, {"1002", "李四"}}},
        {"quoted fields, doubled quotes, extra columns and blank rows",
         "ticket,name,class\n\"1001\",\"欧阳, 娜\",3\n\n,,\n 1002 , \"say \"\"hi\"\"\" ,4\n",
         List{{"1001", "欧阳, 娜"}, {"1002", "say \"hi\""}}},
        {"semicolons where the program's list separator is one", "1001;张三\n1002;李四\n",
         List{{"1001", "张三"}, {"1002", "李四"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pairs(prepare::ParseEnrolmentCsv(c.bytes, "list.csv")), c.expected) << c.what;
    }
}

TEST(EnrolmentCsv, RefusesFaultyRowsNamingTheLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"姓名,准考证号\n1001,张三\n1002,李四\n1001,王五\n",
         "list.csv:4: ticket number 1001 is listed twice (first on line 2)"},
        {"1001,张三\n1002,\n", "list.csv:2: ticket number 1002 has no name"},
        {"1001,张三\n1002\n", "list.csv:2: a row needs a ticket number and a name"},
        {"1001,张三\n,李四\n", "list.csv:2: the ticket number is empty"},
        {"1001,张三\n1002,\"李四\n", "list.csv:2: a quoted field is not closed"},
        {"准考证号,姓名\n", "list.csv: the enrolment list holds no examinee"},
        {"1001,\xFF\xFF\n", "list.csv: Text is neither UTF-8 nor GBK: invalid byte sequence at byte 5"},
    };
    for (const auto& [bytes, expected] : cases) {
        try {
            prepare::ParseEnrolmentCsv(bytes, "list.csv");
            // Reached only if the parser returns; a refused case must throw PrepareError, and any
            // other exception type escapes the catch and fails the test.
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const prepare::PrepareError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

TEST(EnrolmentCsv, PreparedDriveEnrolsExactlyTheListedExaminees) {
    TempDir dir;
    // The header titles differ from those of the in-memory cases; the expected rows below show it
    // is still dropped and the CR LF endings do not reach the names.
    WriteFile(dir.path() / "room.csv", GbkFromUtf8("考号,姓名\r\n2001,赵六\r\n2002,钱七\r\n"));
    prepare::PaperSource source = SmallPaperSource();
    source.examinees = prepare::ReadEnrolmentCsv(dir.path() / "room.csv");
    PreparedExam exam;
    PrepareExam(exam, source);

    auto info = db::Connection::Open(exam.files.infoDb, db::FixedDbPassword);
    db::Query enrolled(info);
    // Ordering by zkz makes the comparison independent of insertion order; the expected rows show
    // zkz holds the ticket and name the examinee's name.
    enrolled.Open("select zkz, name from Texaminees order by zkz");
    std::vector<std::pair<std::string, std::string>> rows;
    for (; !enrolled.Eof(); enrolled.Next()) {
        rows.emplace_back(enrolled.FieldByName("zkz").AsString(), enrolled.FieldByName("name").AsString());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"2001", "赵六"}, {"2002", "钱七"}}));
}

}  // namespace
}  // namespace vantrel::test
