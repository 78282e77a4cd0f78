/*
 * Tests the paper bank of a session: ex_paper unpacks the bank from the paper package, setconpaper
 * opens it as PaperBank, and clear_paper closes it and deletes the unpacked file. SetUp points the
 * session's folders at a prepared exam, creates the working and student folders, then runs
 * ex_paper and setconpaper. TearDown always calls clear_paper, even when a test already did. The
 * tests write material with ex_files and ex_images, check database copies with checkDBnormal, and
 * measure and lock files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "db/query.h"
#include "paper/paper_bank.h"
#include "platform/file_share_lock.h"
#include "services/archive.h"
#include "services/service_error.h"
#include "support/exam_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// A session whose folders live in a temporary folder, with the paper bank unpacked on demand.
class PaperBankTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareExam(exam_, SmallPaperSource());
        session_.PaperStoreDir = exam_.files.paperPackage.parent_path().string();
        session_.WorkDir = (exam_.root / "source").string();
        session_.StudentDir = (exam_.root / "student").string();
        session_.EnvZ = "ktrvbmwq";
        fs::create_directories(session_.WorkDir);
        fs::create_directories(session_.StudentDir);
        app::ex_paper(session_);
        app::setconpaper(session_);
    }
    void TearDown() override { app::clear_paper(session_); }

    PreparedExam exam_;
    app::ExamSession session_;
};

TEST_F(PaperBankTest, UnpacksAndReleasesThePaperBank) {
    EXPECT_TRUE(fs::exists(app::ControlDbPath(session_)));
    EXPECT_FALSE(fs::exists(fs::path(session_.WorkDir) / "vtexampaperdb")) << "only the bank is unpacked";
    app::clear_paper(session_);
    EXPECT_FALSE(fs::exists(app::ControlDbPath(session_)));
    EXPECT_EQ(session_.PaperBank, nullptr);
}

TEST_F(PaperBankTest, ArchiveMaterialIsUnpackedOnlyWhenAsked) {
    // File id 2 is an archive. Without unpacking, pack.zip goes to the working folder and the
    // student folder stays empty; with unpacking, its entries land in the student folder with
    // their subfolders.
    app::ex_files(session_, "2", false);
    EXPECT_TRUE(fs::exists(fs::path(session_.WorkDir) / "pack.zip"));
    EXPECT_TRUE(fs::is_empty(session_.StudentDir));

    app::ex_files(session_, "2", true);
    EXPECT_EQ(ReadFile(fs::path(session_.StudentDir) / "sub" / "a.txt"), "a");
    EXPECT_EQ(ReadFile(fs::path(session_.StudentDir) / "b.txt"), "b");
}

TEST_F(PaperBankTest, PlainMaterialReplacesTheExaminersFile) {
    WriteFile(fs::path(session_.StudentDir) / "notes.txt", "the examinee's old text");
    // Material of id 1 overwrites a file of the same name the examinee already had.
    app::ex_files(session_, "1", true);
    EXPECT_EQ(ReadFile(fs::path(session_.StudentDir) / "notes.txt"), "hello\r\n");
}

// A name written with "\\" (by a tool on a system whose separator it is) is the file in the subfolder, as the
// marks and the ledger find it, not one file with a strange name.
TEST_F(PaperBankTest, PlainMaterialNamedWithBackslashesGoesIntoItsSubfolder) {
    session_.PaperBank->Get()->Execute("update Texamfiles set fname='doc\\notes.txt' where Fiid=1");
    app::ex_files(session_, "1", true);
    EXPECT_EQ(ReadFile(fs::path(session_.StudentDir) / "doc" / "notes.txt"), "hello\r\n");
}

TEST_F(PaperBankTest, UnknownOrMalformedFileIdsWriteNothing) {
    // Ids that match no row, are empty, carry extra SQL or are negative neither throw nor write.
    for (const char* id : {"99", "", "1 or 1=1", "-1"}) {
        EXPECT_NO_THROW(app::ex_files(session_, id, true)) << id;
    }
    EXPECT_TRUE(fs::is_empty(session_.StudentDir));
}

TEST_F(PaperBankTest, QuestionPictureGoesToTheWorkingFolder) {
    auto bank = session_.PaperBank->Get();
    bank->Execute("update Texampapers set haveimage='1', qimage=? where Q_no=4",
                  db::Params{db::Blob{"BMxyz"}});
    // The picture is written as <Q_no>.bmp in the working folder with the blob's bytes unchanged.
    app::ex_images(session_, "4");
    EXPECT_EQ(ReadFile(fs::path(session_.WorkDir) / "4.bmp"), "BMxyz");
    app::ex_images(session_, "1");
    EXPECT_FALSE(fs::exists(fs::path(session_.WorkDir) / "1.bmp")) << "a question without a picture";
}

TEST_F(PaperBankTest, AnswerDatabaseCopiesAreChecked) {
    TempDir unpacked;
    UnzipAll(exam_.files.paperPackage, unpacked.path());
    const fs::path copy = unpacked / "vtexampaperdb";
    EXPECT_TRUE(app::checkDBnormal(copy, app::FixedDbPassword)) << "the template holds its session row";

    fs::copy_file(copy, unpacked / "empty");
    // Emptying Texamconf makes a copy fail the check.
    db::Connection::Open(unpacked / "empty", "ktrvbmwq")->Execute("delete from Texamconf");
    EXPECT_FALSE(app::checkDBnormal(unpacked / "empty", app::FixedDbPassword));

    // The live answer database with its session row still in the write-ahead log, and a copy taken of it.
    fs::copy_file(unpacked / "empty", unpacked / "live");
    auto live = db::Connection::Open(unpacked / "live", "ktrvbmwq", db::Journal::WriteAheadLog);
    live->Execute("insert into Texamconf (examineeid) values ('101')");
    // The row still in the write-ahead log counts, and so does a snapshot of the open database.
    EXPECT_TRUE(app::checkDBnormal(unpacked / "live", app::FixedDbPassword));
    live->SnapshotTo(unpacked / "snapshot");
    EXPECT_TRUE(app::checkDBnormal(unpacked / "snapshot", app::FixedDbPassword));

    std::string damaged = ReadFile(copy);
    damaged.replace(damaged.size() / 2, 64, std::string(64, 'x'));
    // A copy cut to its first half must fail.
    WriteFile(unpacked / "damaged", damaged.substr(0, damaged.size() / 2));
    EXPECT_FALSE(app::checkDBnormal(unpacked / "damaged", app::FixedDbPassword));
    EXPECT_FALSE(app::checkDBnormal(unpacked / "missing", app::FixedDbPassword));
    EXPECT_FALSE(fs::exists(unpacked / "missing")) << "checking never creates a file";
}

TEST(PaperBankFiles, SizesOfTwoGigabytesAndMoreAreMeasured) {
    TempDir dir;
    const fs::path big = dir / "big.zip";
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 3 GiB lies beyond a signed 32-bit size, so getfsize must measure in 64 bits.
    ASSERT_EQ(::ftruncate(fd, 3LL * 1024 * 1024 * 1024), 0);  // sparse: no disk space used
    ::close(fd);
    EXPECT_EQ(app::getfsize(big), 3LL * 1024 * 1024 * 1024);
    // A missing file throws ServiceError rather than returning a size.
    EXPECT_THROW(app::getfsize(dir / "none"), ServiceError);
}

TEST(PaperBankFiles, ThePaperPackageIsLockedWhileTheClientRuns) {
    PreparedExam exam;
    PrepareExam(exam, SmallPaperSource());
    app::ExamSession session;
    session.PaperStoreDir = exam.files.paperPackage.parent_path().string();
    // While protected, the package is locked so that other openers see it as taken; unprotecting
    // releases the lock.
    app::protectfile(session, true);
    EXPECT_TRUE(platform::FileShareLock::IsLockedByOthers(exam.files.paperPackage));
    app::protectfile(session, false);
    EXPECT_FALSE(platform::FileShareLock::IsLockedByOthers(exam.files.paperPackage));
}

}  // namespace
}  // namespace vantrel::test
