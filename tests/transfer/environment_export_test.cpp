/*
 * Tests exportenv, which packs the examinee folder and kexam_inf into a password-protected zip
 * together with the session database and a check.ini descriptor. SetUp brings the fixture to the
 * login screen, fills the session fields that the descriptor and the package name are read from,
 * and writes two answer files. It also posts a note through the live database connection. Each
 * test then calls Export and reads the result back with unzip and sqlcipher. The three cases are a
 * normal package, a folder holding unreadable entries, and a disk too small for the new package.
 */
#include "transfer/environment_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/exam_files.h"
#include "db/query.h"
#include "services/archive.h"
#include "services/ini_file.h"
#include "support/package_tools.h"
#include "support/startup_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using console::exportenv;
using console::ExportReport;

// Two folder names, each ended by '|': the examinee folder and kexam_inf; the unpacked package is
// expected to hold a directory under each of them.
const std::string kDirList = "考生文件夹|kexam_inf|";

class EnvironmentExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both tools are run as outside programs to open the package and the database in it, so
        // without them nothing could be checked.
        if (!HasProgram("unzip") || !HasProgram("sqlcipher")) {
            GTEST_SKIP() << "unzip and sqlcipher read the package back";
        }
        // The session fields are filled only after startup has reached the login screen, so that
        // startup cannot overwrite them.
        ASSERT_EQ(fixture.Start(), app::StartupOutcome::LoginShown);
        app::ExamSession& s = *fixture.session;
        s.ExamineeId = "1001";
        s.ExamineeName = "张三";
        s.PaperPwd = "PW1";
        s.SessionName = "第一场";
        s.ExamRoom = "101";
        s.LocalAddress = "10.0.0.7";
        student = s.StudentDir;
        WriteFile(student / "答案.txt", "我的答案");
        WriteFile(student / "子目录/表格.csv", "1,2,3");
        // A note only the live connection has written: the package must hold the database as it is now.
        db::Query& row = fixture.sessionDb->ADOQy1();
        row.Edit();
        row.SetField("note", std::string("写入包中的备注"));
        row.Post();
    }

    // A fresh context is taken on each call. A bare file name ends up in PaperStoreDir, as the
    // first test checks, and the full-disk test passes an absolute path and checks that very file.
    ExportReport Export(const fs::path& packageFile) {
        app::AppContext context = fixture.Context();
        return exportenv(context, kDirList, packageFile);
    }

    StartupFixture fixture;
    fs::path student;
    // Serves both as the unzip target and, in the full-disk test, as the parent of the small
    // mounted file system.
    TempDir unpacked;
};

TEST_F(EnvironmentExportTest, PacksTheFoldersTheLiveDatabaseAndTheDescriptor) {
    // Backdated by 30 hours, so a copy stamped with the current time would miss the 3-second
    // tolerance below by far.
    const fs::file_time_type saved = fs::last_write_time(student / "答案.txt") - std::chrono::hours(30);
    fs::last_write_time(student / "答案.txt", saved);

    const ExportReport report = Export("1001_pkg_disk.zip");

    ASSERT_TRUE(report.written);
    EXPECT_EQ(report.package, fs::path(fixture.session->PaperStoreDir) / "1001_pkg_disk.zip");
    EXPECT_TRUE(report.unreadableFiles.empty());
    EXPECT_TRUE(fixture.dialogs.shown().empty());
    // The staging folder tmpexamtmp on the exam drive must be gone once the export returns.
    EXPECT_FALSE(fs::exists(fs::path(fixture.session->ExamDrive) / "tmpexamtmp"));
    // No file in the paper store may be left with a .part extension after the export.
    for (const fs::directory_entry& entry : fs::directory_iterator(fixture.session->PaperStoreDir)) {
        EXPECT_EQ(entry.path().extension().string().find(".part"), std::string::npos) << entry.path();
    }

    ASSERT_EQ(UnzipWithPassword(report.package, std::string(ArchivePassword), unpacked.path()), 0);
    EXPECT_EQ(ReadFile(unpacked / "考生文件夹/答案.txt"), "我的答案");
    EXPECT_EQ(ReadFile(unpacked / "考生文件夹/子目录/表格.csv"), "1,2,3");
    // unzip restores the stored time to the second; the examinee's save time survives the copy.
    const auto kept = fs::last_write_time(unpacked / "考生文件夹/答案.txt");
    EXPECT_LT(std::chrono::abs(kept - saved), std::chrono::seconds(3));

    // Opened with the fixed password; finding the note posted in SetUp shows the package holds the
    // database as the live connection left it.
    const fs::path database = unpacked / "kexam_inf" / db::PaperDbName;
    EXPECT_EQ(SqlcipherQuery(database, db::FixedDbPassword, "select note from Texamconf"),
              "写入包中的备注\n");

    const IniFile descriptor = IniFile::Load(unpacked / "kexam_inf/check.ini");
    // Compared as a vector, so these keys must appear in exactly this order with no others in the
    // section.
    const std::vector<std::string> keys = {"Title",       "ppwd",      "cc_name",    "examplace",
                                           "user_number", "user_name", "localipstr", "jiaojuantime"};
    EXPECT_EQ(descriptor.Keys("Transfer"), keys);
    EXPECT_EQ(descriptor.ReadString("Transfer", "Title", ""), fixture.session->ExamName);
    EXPECT_EQ(descriptor.ReadString("Transfer", "user_name", ""), "张三");
    EXPECT_EQ(descriptor.ReadString("Transfer", "localipstr", ""), "10.0.0.7");
    // The submission time depends on the clock, so only its presence is checked.
    EXPECT_FALSE(descriptor.ReadString("Transfer", "jiaojuantime", "").empty());
}

TEST_F(EnvironmentExportTest, NamesWhatCouldNotBeReadAndPacksTheRest) {
    // A named pipe and a dangling symbolic link are two entries that cannot be read as regular
    // files.
    ASSERT_EQ(::mkfifo((student / "管道").c_str(), 0600), 0);
    fs::create_symlink("/nonexistent/target", student / "子目录/断开的链接");

    const ExportReport report = Export("1001_pkg_disk.zip");

    ASSERT_TRUE(report.written);
    std::vector<std::string> unreadable = report.unreadableFiles;
    // Sorted before comparing, since the test does not rely on the order of the report. Names are
    // relative to the package root and use '/'.
    std::sort(unreadable.begin(), unreadable.end());
    EXPECT_EQ(unreadable, (std::vector<std::string>{"考生文件夹/子目录/断开的链接", "考生文件夹/管道"}));
    const std::vector<std::string> names = ZipEntryNames(report.package);
    // The readable answer file is still packed despite the two failures.
    EXPECT_NE(std::find(names.begin(), names.end(), "考生文件夹/答案.txt"), names.end());
}

TEST_F(EnvironmentExportTest, AFullDiskKeepsTheOlderPackageAndTellsTheInvigilator) {
    // A 128 KiB tmpfs cannot hold the 2 MiB file written below, so writing the package has to
    // fail.
    TinyFileSystem disk(unpacked / "disk", "128k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const fs::path package = unpacked / "disk/1001_pkg_disk.zip";
    WriteFile(package, "older package");
    // Random bytes from a fixed seed do not compress, so the zip stays far above the disk size,
    // and each run gets the same bytes.
    std::mt19937 random(7);
    std::string noise(2 * 1024 * 1024, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    WriteFile(student / "大文件.bin", noise);
    // Snapshot used to show that a failed export leaves the examinee folder unchanged.
    const Tree before = ListTree(student);

    const ExportReport report = Export(package);

    EXPECT_FALSE(report.written);
    EXPECT_EQ(ReadFile(package), "older package");
    // The disk holds only the older package, with no partial or temporary file beside it.
    EXPECT_EQ(ListTree(unpacked / "disk"), (Tree{{"1001_pkg_disk.zip", "older package"}}));
    EXPECT_TRUE(ListTree(student) == before) << "the examinee folder changed";
    EXPECT_FALSE(fs::exists(fs::path(fixture.session->ExamDrive) / "tmpexamtmp"));
    ASSERT_EQ(fixture.dialogs.shown().size(), 1u);
    EXPECT_EQ(fixture.dialogs.shown()[0].caption, "文件错误");
    // rfind with position 0 returning 0 means the dialog text starts with this line.
    EXPECT_EQ(fixture.dialogs.shown()[0].text.rfind("提取结果错误，请关闭所有考试文件，再重试一次\r\n", 0),
              0u);
}

}  // namespace
}  // namespace vantrel::test
