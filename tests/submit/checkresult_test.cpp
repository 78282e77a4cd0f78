/*
 * Tests submit::checkresult, which builds one examinee's result report from the session counts, a
 * bar-separated file list, a bar-separated folder list and the file-time ledger in the answer
 * database. The fixture lays out an exam drive with the examinee folder and kexam_inf and opens
 * the answer database. HandOut records files in the ledger as handed out. Each test compares the
 * whole report text with the expected lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <filesystem>

#include "marks/file_time_ledger.h"
#include "platform/drives.h"
#include "platform/messenger.h"
#include "session/app_context.h"
#include "submit/checkresult.h"
#include "support/db_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// An exam drive with the examinee folder, an answer database with its ledger and the session values the
// report reads.
class CheckResultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_.ExamDrive = drive_.path().string();
        session_.StudentDir = (drive_ / "考生文件夹").string();
        session_.ExamineeId = "1001";
        fs::create_directories(session_.StudentDir);
        fs::create_directories(drive_ / "kexam_inf");
        // The ledger table lives in this database, so it has to be created and opened before
        // HandOut or Report runs.
        CreateAnswerDb(drive_ / "kexam_inf" / "answers");
        database_.Configure(drive_ / "kexam_inf" / "answers", std::string(kDbPassword));
        database_.Open();
    }

    std::string Report(const std::string& files, const std::string& dirs) {
        app::AppContext context{session_, database_, dialogs_, clock_, drives_, messenger_, {}};
        return submit::checkresult(context, files, dirs);
    }

    // Writes a material file and records it in the ledger as handed out.
    void HandOut(const std::string& name) {
        WriteFile(fs::path(session_.StudentDir) / name, "material");
        marks::addfilestime(database_.adocon(), name + "|", session_.StudentDir);
    }

    static void MoveWriteTime(const fs::path& file) {
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // Keeps the access time and moves the write time 60 seconds later, so the file no longer
        // matches its ledger row and counts as saved.
        const utimbuf times{info.st_atime, info.st_mtime + 60};
        ASSERT_EQ(utime(file.c_str(), &times), 0);
    }

    TempDir drive_;
    TempDir runtime_;
    app::ExamSession session_;
    app::SessionDatabase database_;
    FakeDialogs dialogs_;
    FakeClock clock_;
    platform::Drives drives_;
    platform::Messenger messenger_{runtime_.path()};
};

const std::string Head = "证号为“ 1001 ”的考生考试结果检测报告：\r\n\r\n    理论题：\r\n";
const std::string TheoryOk = "            理论题 OK ！\r\n";
const std::string OperationOk = "    操作题：\r\n            操作题 OK ！\r\n";
const std::string ProblemHeading = "    操作题：\r\n        *** 以下是尚未保存的文件：\r\n";

TEST_F(CheckResultTest, TheoryLinesByRemainingCount) {
    const struct {
        int answered;
        int remaining;
        std::string line;
    } cases[] = {
        {0, 0, TheoryOk},
        {12, 0, TheoryOk},
        {5, -2, TheoryOk},
        {12, 3, "            已答  12 题 ；未答 3 题。\r\n"},
    };
    // Any RemainingCount of zero or less gives the OK line whatever AnsweredCount is. Only a
    // positive remainder, such as 12 answered and 3 left, gives the counts line.
    for (const auto& c : cases) {
        session_.AnsweredCount = c.answered;
        session_.RemainingCount = c.remaining;
        EXPECT_EQ(Report("", ""), Head + c.line + OperationOk) << c.answered << "/" << c.remaining;
    }
}

TEST_F(CheckResultTest, ListsMissingFoldersFirstThenUnsavedAndMissingFilesInListOrder) {
    HandOut("saved.txt");
    HandOut("unsaved.doc");
    HandOut("sub/unsaved.xls");
    MoveWriteTime(fs::path(session_.StudentDir) / "saved.txt");
    // Recorded before the file existed: once it exists it counts as saved.
    marks::addfilestime(database_.adocon(), "late.txt|", session_.StudentDir);
    WriteFile(fs::path(session_.StudentDir) / "late.txt", "made by the examinee");
    // A file without a ledger row cannot be judged unsaved.
    WriteFile(fs::path(session_.StudentDir) / "unrecorded.txt", "x");

    const std::string s = session_.StudentDir;
    const std::string d = session_.ExamDrive;
    // Trace: missing is the only absent folder, so it comes first under ExamDrive. Then
    // unsaved.doc, the absent gone.ppt and sub/unsaved.xls follow in list order. saved.txt has its
    // time moved, late.txt appeared after its row and unrecorded.txt has no row. after-last has no
    // closing bar.
    EXPECT_EQ(Report("unsaved.doc|saved.txt|gone.ppt|late.txt|unrecorded.txt|sub/unsaved.xls|after-last",
                     "考生文件夹|kexam_inf|missing|"),
              Head + TheoryOk + ProblemHeading + "            " + d + "/missing\r\n" + "            " + s +
                  "/unsaved.doc\r\n" + "            " + s + "/gone.ppt\r\n" + "            " + s +
                  "/sub/unsaved.xls\r\n");
}

// The list may name files with "\\" or in another case than the disk: the report finds them as assembly and
// the ledger do.
TEST_F(CheckResultTest, NamesWithBackslashesOrAnotherCaseFindTheirFiles) {
    for (const char* name : {"sub/data.txt", "notes.txt", "keep.doc"}) {
        WriteFile(fs::path(session_.StudentDir) / name, "material");
    }
    marks::addfilestime(database_.adocon(), "sub\\data.txt|NOTES.TXT|KEEP.DOC|", session_.StudentDir);
    MoveWriteTime(fs::path(session_.StudentDir) / "sub" / "data.txt");
    MoveWriteTime(fs::path(session_.StudentDir) / "notes.txt");
    // Only keep.doc, left as it was handed out, is reported, and under its on-disk name keep.doc
    // rather than the listed KEEP.DOC.
    EXPECT_EQ(Report("sub\\data.txt|NOTES.TXT|KEEP.DOC|", "考生文件夹|"),
              Head + TheoryOk + ProblemHeading + "            " + session_.StudentDir + "/keep.doc\r\n");
}

TEST_F(CheckResultTest, MissingFolderAloneAndNamesAfterTheLastBarIgnored) {
    EXPECT_EQ(Report("", "考生文件夹|nowhere|"),
              Head + TheoryOk + ProblemHeading + "            " + session_.ExamDrive + "/nowhere\r\n");
    // Neither gone.doc nor nowhere is followed by a bar, so neither is checked, and the two empty
    // entries add nothing.
    EXPECT_EQ(Report("gone.doc", "||nowhere"), Head + TheoryOk + OperationOk);
}

TEST_F(CheckResultTest, LedgerErrorReachesTheCaller) {
    // With the ledger table gone the report throws even when both lists are empty, so the ledger
    // is read on every call.
    database_.adocon()->Execute("DROP TABLE Tfiletime");
    EXPECT_ANY_THROW(Report("", ""));
}

}  // namespace
}  // namespace vantrel::test
