/*
 * Checks submit::backupLilun against the backup in the examinee folder. The first call runs while
 * the old backup is made immutable through chattr. It must not throw and must not change the file,
 * yet it still clears TheoryDirty. After the unlock, a second call must write a zip that holds the
 * paper database under kexam_inf/. That zip must be hidden, and the call must leave no zip in
 * WorkDir and nothing in tmpexamtmp on the exam drive.
 */
#include "submit/backup_lilun.h"

#include <gtest/gtest.h>

#include "db/exam_files.h"
#include "platform/file_attributes.h"
#include "support/package_tools.h"
#include "support/startup_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

TEST(BackupLilun, ReplacesTheHiddenBackupButLeavesALockedOneAsItWas) {
    if (!HasProgram("unzip") || !HasProgram("chattr")) {
        GTEST_SKIP() << "unzip reads the backup; chattr locks it";
    }
    StartupFixture fixture;
    ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
    app::AppContext context = fixture.Context();
    const fs::path backup = fs::path(fixture.session->StudentDir) / "考试备份";
    WriteFile(backup, "older backup");

    // Locked: the backup runs without complaint and leaves the old one alone.
    ASSERT_EQ(std::system(("chattr +i " + Quoted(backup.string())).c_str()), 0);
    fixture.session->TheoryDirty = true;
    EXPECT_NO_THROW(submit::backupLilun(context));
    // EXPECT failures do not stop the test, so this unlock runs whenever the lock succeeded,
    // before the file is read or replaced.
    std::system(("chattr -i " + Quoted(backup.string())).c_str());
    EXPECT_EQ(ReadFile(backup), "older backup");
    EXPECT_FALSE(fixture.session->TheoryDirty);

    submit::backupLilun(context);
    const std::vector<std::string> entries = ZipEntryNames(backup);
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::string("kexam_inf/") + db::PaperDbName),
              entries.end());
    EXPECT_TRUE(platform::IsHidden(backup));
    EXPECT_FALSE(fs::exists(fs::path(fixture.session->WorkDir) / "考试备份.zip"));
    EXPECT_TRUE(fs::is_empty(fs::path(fixture.session->ExamDrive) / "tmpexamtmp"));
}

}  // namespace
}  // namespace vantrel::test
