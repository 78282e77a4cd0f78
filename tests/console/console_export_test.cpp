// "导出": the newest answer package of a chosen ticket number copied to a folder of the invigilator's
// choice, and the ticket chooser.

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <filesystem>

#include "console/UFexport.h"
#include "support/console_fixture.h"
#include "support/package_tools.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;

// Both prompts are compared word for word. The disk prompt follows each folder that cannot take
// the package; the failure prompt is added from the second failed folder onwards.
const std::string DiskMessage = "选择的磁盘无效或磁盘空间不够！请重新选择。";
const std::string FailedMessage = "导出失败，请重新导出！";

class AnswerPackageExportTest : public ::testing::Test {
  protected:
    // Each package's write time is set to five hours ago plus its minutes, so "newest" depends on
    // these offsets and not on the time written in the name. For ticket 1001, the backup at +90
    // beats the 11:00 disk package at +30.
    void SetUp() override {
        f.LogIn();
        store = f.session->PaperStoreDir;
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(5);
        const struct {
            const char* name;
            int minutes;
        } packages[] = {
            {"1001_第一场_A101_10．0．0．7_2026-12-12 09：00：00_disk.zip", 0},
            {"1001_单机_10．0．0．7_2026-12-12 10：00：00_backup.zip", 90},
            {"1001_第一场_A101_10．0．0．7_2026-12-12 11：00：00_disk.zip", 30},
            {"1002_第一场_A101_10．0．0．8_2026-12-12 09：00：00_disk.zip", 10},
            {"nounderscore.zip", 200},
            {"1003_notes.txt", 200},
        };
        for (const auto& p : packages) {
            WriteFile(store / p.name, std::string("package ") + p.name);
            fs::last_write_time(store / p.name, base + std::chrono::minutes(p.minutes));
        }
        console = &f.OpenManagement();
        // Stands in for the ticket chooser: it records the offered tickets and answers with
        // `choice`. An empty `choice` acts as a cancelled dialog.
        console->ChooseTicket = [this](const std::vector<std::string>& tickets) {
            offered = tickets;
            console->ExportTicket = choice;
        };
    }

    // Returns the text of every dialog the console showed, in the order it was shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ShownDialog& shown : f.dialogs.shown()) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    ConsoleFixture f;
    fs::path store;
    console::Tteacher_form* console = nullptr;
    std::vector<std::string> offered;
    std::string choice = "1001";
    TempDir target;
};

TEST_F(AnswerPackageExportTest, ListsEachTicketOnceAndCopiesOnlyItsNewestPackage) {
    const std::string newest = "1001_单机_10．0．0．7_2026-12-12 10：00：00_backup.zip";
    f.dialogs.Choose(target.path().string());
    QTest::mouseClick(console->BitBtn12, Qt::LeftButton);

    // The .txt file and the name without an underscore yield no ticket, and 1001's three packages
    // give it a single entry.
    EXPECT_EQ(offered, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_EQ(console->Memo1->toPlainText(), QStringLiteral("1001\n1002"));
    ASSERT_EQ(f.dialogs.choosers().size(), 1U);
    EXPECT_EQ(f.dialogs.choosers()[0].caption, "请选择导出结果保存的位置");
    // Only the backup package is copied, because its write time is the latest for 1001 even though
    // its name carries the earliest hour.
    EXPECT_EQ(ListTree(target.path()), (Tree{{newest, "package " + newest}}));
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"证号为“1001”的考试结果导出成功！\r\n保存的位置为：" +
                                        target.path().string() + "\r\n保存的文件名为：" + newest}));
    EXPECT_EQ(f.dialogs.shown()[0].caption, "导出报告");
    EXPECT_EQ(f.dialogs.shown()[0].icon, DialogIcon::Information);
    EXPECT_FALSE(f.bar->TerminateRequested()) << "the client keeps running";

    // With no ticket chosen, the folder chooser is not opened again, so its count stays at one.
    choice.clear();
    QTest::mouseClick(console->BitBtn12, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.choosers().size(), 1U) << "a cancelled choice exports nothing";
}

TEST_F(AnswerPackageExportTest, EveryPromptAfterTwoFailuresSaysTheExportFailed) {
    TempDir tiny;
    TinyFileSystem full(tiny.path(), "16k");
    if (!full.mounted()) {
        GTEST_SKIP() << "needs root to mount a small file system";
    }
    // At 64 KiB, the package cannot fit on the 16k file system. Its write time of now makes it
    // newer than every package from SetUp, so it is the one exported.
    WriteFile(store / "1001_big.zip", std::string(64 * 1024, 'x'));
    fs::last_write_time(store / "1001_big.zip", fs::file_time_type::clock::now());
    // The choices are used in order: a folder that does not exist, then the small file system
    // twice. The fourth chooser finds no queued answer and cancels.
    f.dialogs.Choose((target / "missing").string());
    f.dialogs.Choose(tiny.path().string());
    f.dialogs.Choose(tiny.path().string());
    QTest::mouseClick(console->BitBtn12, Qt::LeftButton);

    // The first failure shows only the disk prompt; the second and third each add the failure
    // prompt, which carries the error icon.
    EXPECT_EQ(Messages(), (std::vector<std::string>{DiskMessage, DiskMessage, FailedMessage, DiskMessage,
                                                    FailedMessage}));
    EXPECT_EQ(f.dialogs.choosers().size(), 4U) << "only cancelling ends the attempts";
    EXPECT_EQ(f.dialogs.shown()[2].icon, DialogIcon::Error);
    EXPECT_TRUE(ListTree(tiny.path()).empty());
}

TEST(ExportDialog, ConfirmChoosesExitAndClosingCancel) {
    const std::vector<std::string> tickets = {"1001", "1002"};
    std::string ticket = "unchanged";
    {
        // The dialog writes back into `ticket` only through its buttons. BitBtn1 stores the
        // current combo item, so index 1 gives "1002", and BitBtn2 stores an empty string.
        console::TFexport dialog(tickets, ticket);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("导出答卷"));
        EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral("请选择考生"));
        EXPECT_FALSE(dialog.ComboBox1->isEditable());
        ASSERT_EQ(dialog.ComboBox1->count(), 2);
        dialog.ComboBox1->setCurrentIndex(1);
        dialog.reject();
        EXPECT_EQ(ticket, "unchanged") << "closing leaves the ticket as it was";
        dialog.BitBtn1->click();
        EXPECT_EQ(ticket, "1002");
        dialog.BitBtn2->click();
        EXPECT_EQ(ticket, "");
    }
}

}  // namespace
}  // namespace vantrel::test
