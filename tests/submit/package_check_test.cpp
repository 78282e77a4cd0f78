/*
 * Runs submit::checkResultZipF on packages built by the real console::exportenv on a started exam
 * drive. Each case packs some of the examinee folder and answer data, then changes the live state
 * and reads whether the verdict is "OK" or "W". SetUp starts the drive to the login, empties the
 * examinee folder and seeds one Tresults row whose stored answer the package must match. Pack
 * always asks for the same package name and Check always extracts into the same scratch folder, so
 * each case builds, then changes the live data, then checks.
 */
#include "submit/package_check.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/startup_fixture.h"
#include "transfer/environment_export.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

class PackageCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT failing inside SetUp ends SetUp at once and gtest skips the test body, so no
        // case runs against a drive that did not reach the login.
        ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
        student = fixture.session->StudentDir;
        fs::remove_all(student);
        fs::create_directories(student);
        // Question 1 is stored with answer B; ThePackedAnswersMustBeTheLiveOnes changes this row
        // after packing so the packed copy no longer matches it.
        fixture.sessionDb->adocon()->Execute(
            "insert into Tresults (fiid, Q_no, Fitype, Done_s, Q_flag, stu_ans) values (1, 1, 0, '1', '0', "
            "'B')");
    }

    void StudentFiles(int from, int to) {
        for (int i = from; i < to; ++i) {
            WriteFile(student / ("文件" + std::to_string(i) + ".txt"), std::to_string(i));
        }
    }

    // Each folder in dirList ends with '|'; leaving out 考生文件夹 or kexam_inf gives a package without
    // the examinee files or without the answer database.
    fs::path Pack(const std::string& dirList) {
        app::AppContext context = fixture.Context();
        const console::ExportReport report = console::exportenv(context, dirList, "1001_check_disk.zip");
        EXPECT_TRUE(report.written);
        return report.package;
    }

    std::string Check(const fs::path& package) {
        app::AppContext context = fixture.Context();
        // The value "unset" shows up in a failure message if checkResultZipF never writes result.
        std::string result = "unset";
        submit::checkResultZipF(context, package, scratch.path() / "check", result);
        return result;
    }

    StartupFixture fixture;
    fs::path student;
    TempDir scratch;
};

TEST_F(PackageCheckTest, ThePackageMustHoldNinetyPercentOfTheExamineeFiles) {
    const struct {
        int packed;
        int live;
        const char* result;
    } cases[] = {{10, 10, "OK"}, {9, 10, "OK"}, {8, 10, "W"}, {0, 0, "OK"}, {0, 1, "W"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.packed) + " of " + std::to_string(c.live));
        fs::remove_all(student);
        fs::create_directories(student);
        StudentFiles(0, c.packed);
        const fs::path package = Pack("考生文件夹|kexam_inf|");
        // Files written after packing exist only on disk, so the package holds c.packed of c.live
        // files.
        StudentFiles(c.packed, c.live);
        EXPECT_EQ(Check(package), c.result);
    }
}

TEST_F(PackageCheckTest, WithoutTheExamineeFolderItDependsOnWhetherItMustExist) {
    StudentFiles(0, 3);
    const fs::path package = Pack("kexam_inf|");
    for (const bool mustExist : {true, false}) {
        // The package lacks the examinee folder, so ExamDirMustExist alone decides between W and
        // OK.
        fixture.session->ExamDirMustExist = mustExist;
        EXPECT_EQ(Check(package), mustExist ? "W" : "OK");
    }
}

TEST_F(PackageCheckTest, ThePackedAnswersMustBeTheLiveOnes) {
    StudentFiles(0, 3);
    const fs::path package = Pack("考生文件夹|kexam_inf|");
    ASSERT_EQ(Check(package), "OK");

    // An answer stored after packing is not in the package.
    fixture.sessionDb->adocon()->Execute("update Tresults set stu_ans = 'C' where Q_no = 1");
    EXPECT_EQ(Check(package), "W");
    fixture.sessionDb->adocon()->Execute("update Tresults set stu_ans = 'B' where Q_no = 1");
    EXPECT_EQ(Check(package), "OK");

    // A package without a sound answer database, or no archive at all.
    const fs::path noDatabase = Pack("考生文件夹|");
    // Packing only the examinee folder leaves out kexam_inf and with it the answer database that
    // the check compares.
    EXPECT_EQ(Check(noDatabase), "W");
    WriteFile(scratch / "broken.zip", "not an archive");
    EXPECT_EQ(Check(scratch / "broken.zip"), "W");
    EXPECT_EQ(Check(scratch / "missing.zip"), "W");
}

// An exam whose databases have a password of their own keys the answer database and every copy of it with
// that password, and its packages are checked with it.
TEST(PackageCheckKey, AnExamWithItsOwnDatabasePasswordChecksItsPackagesWithIt) {
    prepare::PaperSource source = SmallPaperSource();
    source.exam.databasePassword = "room-7-key";
    StartupFixture fixture(source);
    ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
    app::AppContext context = fixture.Context();
    const console::ExportReport report =
        console::exportenv(context, "考生文件夹|kexam_inf|", "1001_key_disk.zip");
    ASSERT_TRUE(report.written);
    TempDir scratch;
    std::string result;
    submit::checkResultZipF(context, report.package, scratch.path() / "check", result);
    EXPECT_EQ(result, "OK");
}

}  // namespace
}  // namespace vantrel::test
