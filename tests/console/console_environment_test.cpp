// The console's environment commands as the invigilator meets them: moving an examinee's environment to
// another workstation ("换机导出", "换机导入") and clearing the workstation ("清空").

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QTest>
#include <algorithm>
#include <filesystem>

#include "answer/answer_controls_ui.h"
#include "db/connection.h"
#include "db/exam_files.h"
#include "db/query.h"
#include "marks/file_time_ledger.h"
#include "marks/material_file.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/archive.h"
#include "services/file_services.h"
#include "support/console_fixture.h"
#include "support/package_tools.h"
#include "support/wait_for.h"
#include "transfer/environment_export.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogResult;

// A logged-in examinee who answered the first question, with the console past its password.
class EnvironmentCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasProgram("unzip") || !HasProgram("sqlcipher")) {
            GTEST_SKIP() << "unzip and sqlcipher read the packages back";
        }
        Answer(f, 1);
        WriteFile(fs::path(f.session->StudentDir) / "作答.txt", "examinee's work");
        f.OpenManagement();
    }

    static void Answer(ConsoleFixture& fixture, int question) {
        if (!fixture.bar) {
            fixture.LogIn();
        }
        fixture.Show(question);
        QTest::mouseClick(fixture.w().OptionRadios[1], Qt::LeftButton);
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ShownDialog& shown : f.dialogs.shown()) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    // Packages in a folder whose names end with suffix.
    static std::vector<fs::path> Packages(const fs::path& folder, const std::string& suffix) {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().ends_with(suffix)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // The answered questions in the answer database of a package, read by unzip and the sqlcipher shell.
    std::string AnsweredInPackage(const fs::path& package) {
        TempDir unpacked;
        EXPECT_EQ(UnzipWithPassword(package, std::string(ArchivePassword), unpacked.path()), 0);
        return SqlcipherQuery(unpacked / "kexam_inf" / db::PaperDbName, db::FixedDbPassword,
                              "select Q_no from Tresults where Done_s='1'");
    }

    bool EnvironmentPresent() const {
        return fs::exists(fs::path(f.session->StudentDir) / "作答.txt") &&
               fs::exists(fs::path(f.session->ExamInfDir) / db::PaperDbName);
    }

    ConsoleFixture f;
};

TEST_F(EnvironmentCommandTest, TransferExportKeepsTheFoldersUntilACheckedCopyIsInTheChosenFolder) {
    TempDir mountPoint;
    TinyFileSystem readOnly(mountPoint.path(), "8m");
    if (!readOnly.mounted() ||
        ::mount(nullptr, mountPoint.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "needs root to mount a read-only file system";
    }
    std::vector<platform::WindowMessage> toClient;
    platform::Messenger client(f.runtime.path());
    f.session->ClientWindow = client.Register(
        "Tqorvane", [&](const platform::WindowMessage& message) { toClient.push_back(message); });
    console::Tteacher_form& w = *f.console;

    // A folder that refuses writing, then cancel: nothing of the examinee's is gone.
    f.dialogs.Choose(mountPoint.path().string() + "/");
    QTest::mouseClick(w.BitBtn7, Qt::LeftButton);
    EXPECT_TRUE(EnvironmentPresent());
    EXPECT_TRUE(f.sessionDb->IsOpen());
    EXPECT_FALSE(f.bar->TerminateRequested());
    ASSERT_EQ(f.dialogs.choosers().size(), 2U) << "a failed copy asks for another folder";
    EXPECT_EQ(f.dialogs.choosers()[1].offered, mountPoint.path().string())
        << "the last folder is offered again";
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "请关闭所有打开的考试文件，否则可能导致操作失败！\r\n要开始进行导出操作吗？"}));
    EXPECT_EQ(Packages(f.session->PaperStoreDir, "_disk.zip").size(), 1U)
        << "the package waits in the paper store";

    // A good folder: the package is copied, checked, and only then the workstation is cleared.
    TempDir target;
    f.dialogs.Choose(target.path().string());
    QTest::mouseClick(w.BitBtn7, Qt::LeftButton);
    const std::vector<fs::path> copies = Packages(target.path(), "_disk.zip");
    ASSERT_EQ(copies.size(), 1U) << f.LastMessage();
    const std::string name = copies[0].filename().string();
    EXPECT_TRUE(name.starts_with("1001_" + f.session->SessionName + "_A101_")) << name;
    EXPECT_EQ(AnsweredInPackage(copies[0]), "1\n");
    EXPECT_FALSE(fs::exists(f.session->StudentDir));
    EXPECT_FALSE(fs::exists(f.session->ExamInfDir));
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_TRUE(f.LastMessage().starts_with("证号为“ 1001 ”的考生考试结果检测报告：")) << f.LastMessage();
    EXPECT_TRUE(f.LastMessage().ends_with("\r\n证号为“1001”的考试结果导出成功！\r\n保存的位置为：" +
                                          target.path().string() + "\r\n保存的文件名为：" + name));
    EXPECT_EQ(f.dialogs.shown().back().caption, "导出报告");
    ASSERT_TRUE(WaitFor([&] { return toClient.size() == 3; }));
    const std::uint64_t bar = f.bar->BarHandle();
    EXPECT_EQ(toClient, (std::vector<platform::WindowMessage>{{platform::ClientMessage, 0, 25},
                                                              {platform::ClientMessage, bar, 25},
                                                              {platform::ClientMessage, bar, 1}}));
}

// The examinee's folders are deleted after a transfer export: neither a file the package could not take
// nor a copy saved inside one of those folders may go with them unnoticed.
TEST_F(EnvironmentCommandTest, TransferExportAsksAboutUnreadableFilesAndRefusesFoldersOfTheEnvironment) {
    const fs::path student = f.session->StudentDir;
    for (int i = 0; i < 10; ++i) {
        WriteFile(student / ("作答" + std::to_string(i) + ".txt"), "work");
    }
    fs::create_symlink("作答.txt", student / "快捷方式");
    console::Tteacher_form& w = *f.console;

    f.dialogs.Answer(DialogResult::Yes);
    f.dialogs.Answer(DialogResult::No);
    QTest::mouseClick(w.BitBtn7, Qt::LeftButton);
    EXPECT_TRUE(f.LastMessage().starts_with("警告：以下 1 个文件无法读取，未收入答卷包："))
        << f.LastMessage();
    EXPECT_NE(f.LastMessage().find("快捷方式"), std::string::npos);
    EXPECT_TRUE(f.LastMessage().ends_with("\r\n继续导出将删除本机的考试环境，这些文件将会丢失！要继续吗？"));
    EXPECT_TRUE(EnvironmentPresent());
    EXPECT_TRUE(fs::is_symlink(student / "快捷方式"));
    EXPECT_TRUE(f.dialogs.choosers().empty());
    EXPECT_FALSE(f.bar->TerminateRequested());

    TempDir target;
    f.dialogs.Answer(DialogResult::Yes);
    f.dialogs.Answer(DialogResult::Yes);
    f.dialogs.Choose(student.string());
    f.dialogs.Choose(target.path().string());
    QTest::mouseClick(w.BitBtn7, Qt::LeftButton);
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "不能保存到考试环境的文件夹中，请选择其他位置！"),
              messages.end());
    EXPECT_EQ(f.dialogs.choosers().size(), 2U);
    EXPECT_EQ(Packages(target.path(), "_disk.zip").size(), 1U);
    EXPECT_TRUE(f.bar->TerminateRequested());
}

// A file named with a "\" as on Windows takes the same name in the package as the file of that path: it
// does not replace it there, and the invigilator is asked before the environment is deleted.
TEST_F(EnvironmentCommandTest, TransferExportAsksAboutFilesThatWouldShareANameInThePackage) {
    const fs::path student = f.session->StudentDir;
    WriteFile(student / "a/b.txt", "the file of the path");
    WriteFile(student / "a\\b.txt", "the file typed with a backslash");

    f.dialogs.Answer(DialogResult::Yes);
    f.dialogs.Answer(DialogResult::No);
    QTest::mouseClick(f.console->BitBtn7, Qt::LeftButton);

    EXPECT_TRUE(f.LastMessage().starts_with(
        "警告：以下 1 个文件与答卷包中的其他文件同名，未收入答卷包：考生文件夹/a\\b.txt\r\n"))
        << f.LastMessage();
    EXPECT_TRUE(f.dialogs.choosers().empty());
    EXPECT_FALSE(f.bar->TerminateRequested());
    EXPECT_EQ(ReadFile(student / "a\\b.txt"), "the file typed with a backslash");
    const std::vector<fs::path> packages = Packages(f.session->PaperStoreDir, "_disk.zip");
    ASSERT_EQ(packages.size(), 1U);
    TempDir unpacked;
    ASSERT_EQ(UnzipWithPassword(packages[0], std::string(ArchivePassword), unpacked.path()), 0);
    EXPECT_EQ(ReadFile(unpacked / "考生文件夹/a/b.txt"), "the file of the path");
}

TEST_F(EnvironmentCommandTest, ClearLeavesABackupPackageOfTheListedFoldersAndEnds) {
    f.session->DirList = "kexam_inf|考生文件夹";  // the last item lacks its "|": it is not an item
    QTest::mouseClick(f.console->BitBtn4, Qt::LeftButton);

    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"清空环境将会删除本机的当前考试环境，\r\n确实要初始化吗？",
                                        "请关闭所有打开的考试文件，否则可能导致操作失败！",
                                        "清空考试环境成功，系统将退出！"}));
    const std::vector<fs::path> backups = Packages(f.session->PaperStoreDir, "_backup.zip");
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_TRUE(backups[0].filename().string().starts_with("1001_" + f.session->SessionName + "_"));
    const std::vector<std::string> names = ZipEntryNames(backups[0]);
    EXPECT_TRUE(std::all_of(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("kexam_inf/"); }));
    EXPECT_EQ(AnsweredInPackage(backups[0]), "1\n");
    EXPECT_FALSE(fs::exists(f.session->StudentDir));
    EXPECT_FALSE(fs::exists(f.session->ExamInfDir));
    EXPECT_TRUE(f.bar->TerminateRequested());
}

TEST_F(EnvironmentCommandTest, ClearGivenUpAfterAFailedBackupLeavesTheExamRunningOnANewConnection) {
    f.session->PaperStoreDir = (f.exam.drive / "no-such-store").string();
    f.dialogs.Answer(DialogResult::Yes);  // clear?
    f.dialogs.Answer(DialogResult::Ok);   // close your files
    f.dialogs.Answer(DialogResult::Ok);   // the export's own report
    f.dialogs.Answer(DialogResult::No);   // the backup failed: go on?
    QTest::mouseClick(f.console->BitBtn4, Qt::LeftButton);

    EXPECT_EQ(f.dialogs.unusedAnswers(), 0U);
    EXPECT_EQ(f.LastMessage(), "对当前考试环境备份失败！要继续清空考试环境吗？");
    EXPECT_TRUE(EnvironmentPresent());
    EXPECT_TRUE(f.sessionDb->IsOpen());
    EXPECT_TRUE(f.bar->Timer1->isActive());
    EXPECT_FALSE(f.bar->TerminateRequested());

    // The answer window works on the reopened connection: the next answer is stored.
    f.console->BitBtn9Click();
    f.bar->BitBtn3Click();  // "显示"
    ASSERT_TRUE(f.w().isVisible() && f.w().isEnabled());
    Answer(f, 4);
    EXPECT_EQ(f.Stored(4).done, "1");
    EXPECT_EQ(f.Stored(1).done, "1");

    // The clock's checkpoint writes the session row through the reopened query too.
    f.session->CheckpointCountdown = 1;
    f.clock.Advance(60000);
    f.bar->Timer1Timer();
    EXPECT_EQ(SqlcipherQuery(fs::path(f.session->ExamInfDir) / db::PaperDbName, db::FixedDbPassword,
                             "select examusetime from Texamconf"),
              std::to_string(f.session->ExamUseTime) + "\n");
    EXPECT_LT(f.session->ExamUseTime, 5400);
}

TEST_F(EnvironmentCommandTest, ImportRefusesOtherExamsAndBadPackagesWithNothingChanged) {
    TempDir packages;
    {
        app::AppContext context = f.Context();
        const std::string examName = f.session->ExamName;
        f.session->ExamName = "另一场考试";
        ASSERT_TRUE(console::exportenv(context, f.session->DirList, packages / "other_disk.zip").written);
        f.session->ExamName = examName;
    }
    WriteFile(packages / "notzip.zip", "not an archive");
    {
        ZipWriter escape(packages / "escape.zip", ArchivePassword);
        escape.AddBytes("kexam_inf/check.ini", "[Transfer]\r\nTitle=" + f.session->ExamName + "\r\n");
        escape.AddBytes("../escaped.txt", "outside");
        escape.Close();
    }
    {
        // A good descriptor and database, with a file where the examinee folder belongs.
        app::AppContext context = f.Context();
        ASSERT_TRUE(console::exportenv(context, "kexam_inf|", packages / "inf_disk.zip").written);
        TempDir unpacked;
        UnzipAll(packages / "inf_disk.zip", unpacked.path());
        ZipWriter fileFolder(packages / "filefolder.zip", ArchivePassword);
        for (const char* name : {"kexam_inf/check.ini", "kexam_inf/vtexampaperdb"}) {
            fileFolder.AddFile(unpacked / name, name);
        }
        fileFolder.AddBytes("考生文件夹", "not folder!");
        fileFolder.Close();
    }
    {
        ZipWriter noDatabase(packages / "nodb.zip", ArchivePassword);
        noDatabase.AddBytes("kexam_inf/check.ini", "[Transfer]\r\nTitle=" + f.session->ExamName + "\r\n");
        noDatabase.Close();
    }
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"other_disk.zip", "非本届考试数据！"}, {"notzip.zip", "数据文件无效！"},
        {"escape.zip", "数据文件无效！"},       {"nodb.zip", "数据文件无效！"},
        {"filefolder.zip", "数据文件无效！"},
    };
    // Nothing changes but the audit trail, which records each refusal.
    const std::string trailName = std::string(db::ExamInfName) + "/" + db::AuditTrailName;
    const auto withoutTrail = [&] {
        Tree tree = ListTree(f.exam.drive);
        tree.erase(trailName);
        return tree;
    };
    const Tree before = withoutTrail();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        f.dialogs.Choose((packages / c.file).string());
        QTest::mouseClick(f.console->BitBtn11, Qt::LeftButton);
        EXPECT_EQ(f.LastMessage(), c.message);
        EXPECT_EQ(f.dialogs.shown().back().caption, "数据错误");
        EXPECT_TRUE(withoutTrail() == before) << "the workstation changed";
        EXPECT_NE(ReadFile(f.exam.drive / trailName)
                      .find(std::string("\taction=import refused\tpackage=") + c.file + "\treason="),
                  std::string::npos);
        EXPECT_TRUE(f.sessionDb->IsOpen());
        EXPECT_TRUE(f.bar->Timer1->isActive());
    }
    EXPECT_FALSE(fs::exists(f.exam.drive.parent_path() / "escaped.txt"));
    EXPECT_FALSE(f.bar->TerminateRequested());
}

TEST_F(EnvironmentCommandTest, ImportPutsTheExportedEnvironmentInPlaceOfTheWorkstations) {
    TempDir packages;
    const fs::path paperStore = f.session->PaperStoreDir;
    {
        // The package also carries the other workstation's paper store, which is not the examinee's.
        app::AppContext context = f.Context();
        const std::string withPaperStore = f.session->DirList + paperStore.filename().string() + "|";
        ASSERT_TRUE(console::exportenv(context, withPaperStore, packages / "moved_disk.zip").written);
    }
    const fs::path trail = fs::path(f.session->ExamInfDir) / db::AuditTrailName;
    const std::string exportedTrail = ReadFile(trail);
    ASSERT_NE(exportedTrail.find("\tlogin.accepted\t"), std::string::npos);
    // Another examinee's package arrives in the paper store after the export.
    WriteFile(paperStore / "1002_later_disk.zip", "another examinee's package");
    const Tree paperStoreBefore = ListTree(paperStore);
    // The workstation moves on after the export: another answer and another file.
    f.console.reset();
    f.bar->BitBtn3Click();
    Answer(f, 4);
    fs::remove(fs::path(f.session->StudentDir) / "作答.txt");
    WriteFile(fs::path(f.session->StudentDir) / "later.txt", "later work");
    f.OpenManagement();
    f.dialogs.Choose((packages / "moved_disk.zip").string());
    QTest::mouseClick(f.console->BitBtn11, Qt::LeftButton);

    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "本操作将会删除本机的当前考试环境！\r\n真的要进行导入操作吗？",
                              "请关闭所有打开的考试文件，否则可能导致操作失败！", "数据导入成功！"}));
    EXPECT_EQ(f.dialogs.choosers().at(0).caption, "请选择要导入的数据文件：");
    EXPECT_EQ(f.dialogs.choosers().at(0).offered, "压缩文档|*.zip|所有文件|*.*");
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_FALSE(f.sessionDb->IsOpen());
    EXPECT_EQ(ReadFile(fs::path(f.session->StudentDir) / "作答.txt"), "examinee's work");
    EXPECT_FALSE(fs::exists(fs::path(f.session->StudentDir) / "later.txt"))
        << "the old examinee folder is gone";
    EXPECT_FALSE(fs::exists(fs::path(f.session->ExamDrive) / "tmpexamtmp"));
    EXPECT_EQ(SqlcipherQuery(fs::path(f.session->ExamInfDir) / db::PaperDbName, db::FixedDbPassword,
                             "select Q_no from Tresults where Done_s='1'"),
              "1\n");
    EXPECT_TRUE(ListTree(paperStore) == paperStoreBefore) << "the paper store was replaced";
    // The environment's trail came with it and goes on; what this workstation wrote since went with its
    // environment.
    const std::string importedTrail = ReadFile(trail);
    EXPECT_EQ(importedTrail.rfind(exportedTrail, 0), 0u) << importedTrail;
    EXPECT_NE(
        importedTrail.find("\tconsole.action\taction=import\tpackage=moved_disk.zip\n", exportedTrail.size()),
        std::string::npos)
        << importedTrail;
}

// The material files of the ledger of the installed answer database that are in the examinee folder, and
// those of them that the examinee never saved, judged as the completion report judges them.
struct MaterialFiles {
    std::vector<std::string> present;
    std::vector<std::string> neverSaved;
};

MaterialFiles JudgedMaterialFiles(const app::ExamSession& session) {
    const auto connection =
        db::Connection::Open(fs::path(session.ExamInfDir) / db::PaperDbName, db::FixedDbPassword);
    db::Query ledger(connection);
    ledger.Open("select * from Tfiletime");
    MaterialFiles files;
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        const std::string name = ledger.FieldByName("fname").AsString();
        const fs::path file = marks::MaterialFilePath(session.StudentDir, name);
        if (fs::exists(file)) {
            files.present.push_back(name);
            if (marks::WriteTimeUnchanged(ledger.FieldByName("initime").AsVariant(), FileWriteTime(file))) {
                files.neverSaved.push_back(name);
            }
        }
    }
    return files;
}

// After the move the material files the examinee never saved still count as unsaved: the package keeps
// their write times exactly. One saved after the move counts as saved.
TEST_F(EnvironmentCommandTest, ImportedMaterialFilesKeepTheirWriteTimes) {
    TempDir packages;
    {
        app::AppContext context = f.Context();
        ASSERT_TRUE(console::exportenv(context, f.session->DirList, packages / "moved_disk.zip").written);
    }
    f.dialogs.Choose((packages / "moved_disk.zip").string());
    QTest::mouseClick(f.console->BitBtn11, Qt::LeftButton);
    ASSERT_EQ(f.LastMessage(), "数据导入成功！");

    const MaterialFiles imported = JudgedMaterialFiles(*f.session);
    ASSERT_FALSE(imported.present.empty()) << "the paper hands out material files";
    EXPECT_EQ(imported.neverSaved, imported.present);
    const fs::path saved = marks::MaterialFilePath(f.session->StudentDir, imported.present[0]);
    WriteFile(saved, ReadFile(saved));
    EXPECT_EQ(JudgedMaterialFiles(*f.session).neverSaved,
              std::vector<std::string>(imported.present.begin() + 1, imported.present.end()));
}

// A package made where case does not count may name the answer database otherwise; it is installed under
// the name the client opens, not left beside an empty one.
TEST_F(EnvironmentCommandTest, ImportInstallsAnAnswerDatabaseNamedInAnotherCaseUnderItsOwnName) {
    TempDir packages;
    TempDir unpacked;
    {
        app::AppContext context = f.Context();
        ASSERT_TRUE(console::exportenv(context, f.session->DirList, packages / "moved_disk.zip").written);
    }
    UnzipAll(packages / "moved_disk.zip", unpacked.path());
    fs::rename(unpacked / "kexam_inf/vtexampaperdb", unpacked / "kexam_inf/VTEXAMPAPERDB");
    ZipFolders(packages / "upper_disk.zip", unpacked.path(), f.session->DirList);
    f.dialogs.Choose((packages / "upper_disk.zip").string());
    QTest::mouseClick(f.console->BitBtn11, Qt::LeftButton);

    ASSERT_EQ(f.LastMessage(), "数据导入成功！");
    EXPECT_FALSE(fs::exists(fs::path(f.session->ExamInfDir) / "VTEXAMPAPERDB"));
    EXPECT_EQ(SqlcipherQuery(fs::path(f.session->ExamInfDir) / db::PaperDbName, db::FixedDbPassword,
                             "select Q_no from Tresults where Done_s='1'"),
              "1\n");
}

}  // namespace
}  // namespace vantrel::test
