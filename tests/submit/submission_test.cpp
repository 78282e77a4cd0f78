// Handing in end to end: a prepared drive, a real login through the login window, answers given in the
// answer window, then the submission routes; the package is read back with Info-ZIP unzip and the
// sqlcipher shell.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <random>

#include "answer/Uinput.h"
#include "answer/answer_controls_ui.h"
#include "db/exam_files.h"
#include "platform/file_attributes.h"
#include "platform/window_message.h"
#include "services/archive.h"
#include "services/ini_file.h"
#include "submit/local_submission.h"
#include "support/answer_window_fixture.h"
#include "support/package_tools.h"
#include "support/submission_fakes.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// Each test starts with examinee 1001 logged in through the real login window, question 1 answered
// by clicking its second option, and twelve work files in the examinee folder. A test is skipped
// when unzip or sqlcipher is missing, because the package is read back with them.
class SubmissionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasProgram("unzip") || !HasProgram("sqlcipher")) {
            GTEST_SKIP() << "unzip and sqlcipher read the package back";
        }
        warning = std::make_unique<RecordingWarningProgram>(f.exam.programDir);
        f.LogIn();
        f.session->FloppyFlag = "0";
        student = f.session->StudentDir;
        // The examinee answers the first question and saves work of their own.
        f.Show(1);
        QTest::mouseClick(f.w().OptionRadios[1], Qt::LeftButton);
        // Clicking OptionRadios[1], the second option, stores the four-character mark "0100".
        ASSERT_EQ(f.Stored(1).answer, std::optional<std::string>("0100"));
        for (int i = 0; i < 12; ++i) {
            WriteFile(student / "作业" / ("第" + std::to_string(i) + "题.txt"), "答案 " + std::to_string(i));
        }
    }

    // The answer packages in the paper store.
    std::vector<fs::path> Packages() const {
        std::vector<fs::path> packages;
        for (const fs::directory_entry& entry : fs::directory_iterator(f.session->PaperStoreDir)) {
            if (entry.path().filename().string().find("_disk.zip") != std::string::npos) {
                packages.push_back(entry.path());
            }
        }
        return packages;
    }

    // The examinee folder without the answer backup that every submission writes first.
    Tree StudentFilesWithoutBackup() const {
        Tree tree = ListTree(student);
        // Removing 考试备份 lets a before-and-after comparison ignore the backup that the hand-in
        // adds.
        tree.erase("考试备份");
        return tree;
    }

    answer::Tuinput_form* ProgressWindow() const { return f.bar->findChild<answer::Tuinput_form*>(); }

    AnswerWindowFixture f;
    std::unique_ptr<RecordingWarningProgram> warning;
    fs::path student;
    TempDir unpacked;
};

TEST_F(SubmissionTest, HandingInPacksTheAnswersAndEndsTheClient) {
    // The confirmation dialog is answered Yes in advance, so clicking BitBtn2 runs the whole
    // hand-in.
    f.dialogs.Answer(platform::DialogResult::Yes);
    f.bar->BitBtn2->click();

    // No client window is set for the session here, so the one warning is the network-failure
    // text, and the client still asks to end.
    EXPECT_EQ(warning->Shown(), std::vector<std::string>{"@@@@@@网络故障，交卷失败！请监考处理。"});
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_EQ(f.sessionDb->ADOQy1().FieldByName("abcentflag").AsString(), "2");
    EXPECT_FALSE(f.bar->Timer1->isActive());
    EXPECT_FALSE(f.w().isVisible());

    answer::Tuinput_form* progress = ProgressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), "交卷进度提示");
    EXPECT_EQ(progress->Label2->text(), "正在交卷...");
    EXPECT_EQ(progress->Label1->text(), "本地交卷......");
    EXPECT_EQ(progress->ProgressBar1->value(), 40);
    // The progress window is saved as a picture only when VANTREL_SCREENSHOT_DIR is set.
    if (const char* folder = std::getenv("VANTREL_SCREENSHOT_DIR")) {
        progress->grab().save(
            QString::fromStdString((fs::path(folder) / "submission_progress.png").string()));
    }

    // One package, named by ticket, session, room, address and time.
    const std::vector<fs::path> packages = Packages();
    ASSERT_EQ(packages.size(), 1u);
    const std::string name = packages[0].filename().string();
    const app::ExamSession& s = *f.session;
    // rfind at position 0 tests a prefix: ticket, session name and room, each followed by an
    // underscore.
    EXPECT_EQ(name.rfind("1001_" + s.SessionName + "_" + s.ExamRoom + "_", 0), 0u) << name;
    EXPECT_EQ(name.find(':'), std::string::npos) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    // With no ':' left but a full-width colon present, the time's colons were replaced, not
    // dropped.
    EXPECT_NE(name.find("："), std::string::npos) << name;
    EXPECT_NE(name.find(" "), std::string::npos) << "the blank between date and time stays: " << name;

    // A non-zero exit from unzip stops the test before it reads any extracted file.
    ASSERT_EQ(UnzipWithPassword(packages[0], std::string(ArchivePassword), unpacked.path()), 0);
    EXPECT_EQ(ReadFile(unpacked / "考生文件夹/作业/第3题.txt"), "答案 3");
    const IniFile descriptor = IniFile::Load(unpacked / "kexam_inf/check.ini");
    // Transfer must hold exactly eight keys, so an added or a lost key fails here.
    EXPECT_EQ(descriptor.Keys("Transfer").size(), 8u);
    EXPECT_EQ(descriptor.ReadString("Transfer", "user_number", ""), "1001");
    EXPECT_EQ(descriptor.ReadString("Transfer", "user_name", ""), "张三");
    EXPECT_EQ(descriptor.ReadString("Transfer", "ppwd", ""), "PW1");
    // The packed answer database must carry the answer clicked in SetUp.
    EXPECT_EQ(SqlcipherQuery(unpacked / "kexam_inf" / db::PaperDbName, db::FixedDbPassword,
                             "select stu_ans from Tresults where Q_no = 1"),
              "0100\n");

    // The answer backup, hidden in the examinee folder; the scratch folder is left empty.
    const fs::path backup = student / "考试备份";
    const std::vector<std::string> entries = ZipEntryNames(backup);
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::string("kexam_inf/") + db::PaperDbName),
              entries.end());
    EXPECT_TRUE(platform::IsHidden(backup));
    EXPECT_TRUE(fs::is_empty(fs::path(s.ExamDrive) / "tmpexamtmp"));

    // A second start refuses the same ticket.
    delete f.bar->ExamWindow;
    f.bar.reset();
    f.viewer.reset();
    f.context.reset();
    f.NewProcess();
    EXPECT_THROW(f.LogIn(), std::runtime_error);
    const std::vector<std::string> messages = f.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "你已交卷，请监考处理！"), messages.end());
}

TEST_F(SubmissionTest, TheNetworkRouteWaitsForTheCompanionClientAndNamesUnreadableFiles) {
    std::vector<platform::WindowMessage> received;
    // Messages sent to the window registered as Tqorvane are recorded in received. Pointing the
    // session at this window and marking it online selects the network route.
    const platform::WindowHandle client = f.messenger->Register(
        "Tqorvane", [&](const platform::WindowMessage& message) { received.push_back(message); });
    f.session->ClientWindow = client;
    f.session->ClientOnline = true;
    // A named pipe in the examinee folder cannot be packed as a file; the final warning names it
    // as 考生文件夹/管道.
    ASSERT_EQ(::mkfifo((student / "管道").c_str(), 0600), 0);
    // Before any submission has started, even the submitted answer returns false.
    EXPECT_FALSE(submit::ContinueAfterNetworkSubmission(*f.context, submit::NetworkSubmittedAnswer))
        << "an answer nobody waits for does not submit";

    submit::localjiaojuan1(*f.context, "强制交卷");

    // localjiaojuan1 returns once it has asked the client; the message carries the bar's handle as
    // wParam and NetworkSubmitCommand as lParam.
    ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].msg, platform::ClientMessage);
    EXPECT_EQ(received[0].wParam, f.bar->BarHandle());
    EXPECT_EQ(received[0].lParam, submit::NetworkSubmitCommand);
    EXPECT_EQ(ProgressWindow()->Label1->text(), "正在进行网络交卷......");
    EXPECT_EQ(Packages().size(), 1u) << "the companion is asked once the package is built and proved";
    EXPECT_FALSE(f.bar->TerminateRequested());
    EXPECT_EQ(f.sessionDb->ADOQy1().FieldByName("note").AsString(), "强制交卷");

    // An unrelated answer code such as 5 returns false and shows no warning.
    EXPECT_FALSE(submit::ContinueAfterNetworkSubmission(*f.context, 5));
    EXPECT_TRUE(warning->Shown().empty()) << "the route waits for the client's answer";
    // NetworkSubmittedAnswer finishes the route: the progress window shows success, the warning
    // puts the unreadable-file list before the completion text, and the client asks to end.
    EXPECT_TRUE(submit::ContinueAfterNetworkSubmission(*f.context, submit::NetworkSubmittedAnswer));
    EXPECT_EQ(ProgressWindow()->Label1->text(), "网络交卷成功......");
    EXPECT_EQ(warning->Shown(),
              std::vector<std::string>{
                  "警告：以下 1 个文件无法读取，未收入答卷包：考生文件夹/管道@@@@@@交卷完成！"});
    EXPECT_EQ(Packages().size(), 1u);
    EXPECT_TRUE(f.bar->TerminateRequested());
    // Once the route has finished, a later answer, even a failure, returns false and builds no
    // further package.
    EXPECT_FALSE(submit::ContinueAfterNetworkSubmission(*f.context, submit::NetworkFailedAnswer))
        << "the route runs once";
    EXPECT_EQ(Packages().size(), 1u);
    f.messenger->Unregister(client);
}

TEST_F(SubmissionTest, AWaitingNetworkSubmissionContinuesLocallyWhenTheCompanionLeaves) {
    const platform::WindowHandle companion =
        f.messenger->Register("Tqorvane", [](const platform::WindowMessage&) {});
    f.session->ClientWindow = companion;
    f.session->ClientOnline = true;
    submit::localjiaojuan1(*f.context, "强制交卷");
    ASSERT_EQ(ProgressWindow()->Label1->text(), "正在进行网络交卷......");

    // The companion announces that it goes away, through the bar's window like every command.
    ASSERT_TRUE(f.messenger->PostMessage(f.bar->BarHandle(), platform::ClientMessage, companion, 23));
    EXPECT_EQ(warning->Shown(), std::vector<std::string>{"@@@@@@网络故障，交卷失败！请监考处理。"});
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_EQ(Packages().size(), 1u) << "the package proved before the request is the one kept";
    EXPECT_FALSE(submit::ContinueAfterNetworkSubmission(*f.context, submit::NetworkSubmittedAnswer))
        << "a late answer does not run the route again";
    f.messenger->Unregister(companion);
}

TEST_F(SubmissionTest, AFullDiskEndsInWAndLosesNothing) {
    // The fixed seed makes the megabyte of random bytes the same on every run, and random data
    // hardly compresses, so the package cannot fit in 64k.
    std::mt19937 random(11);
    std::string noise(1024 * 1024, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    WriteFile(student / "大作业.bin", noise);
    const Tree before = StudentFilesWithoutBackup();
    // For the rest of the test the paper store lies on a 64k tmpfs, so writing the package there
    // runs out of space.
    TinyFileSystem full(f.session->PaperStoreDir, "64k");
    if (!full.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }

    f.dialogs.Answer(platform::DialogResult::Yes);
    f.bar->BitBtn2->click();

    EXPECT_EQ(warning->Shown(), std::vector<std::string>{"生成答卷包异常，收卷失败！"});
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_TRUE(Packages().empty());
    // After the failed write, only handin.pending is left in the store, holding the ticket and a
    // newline.
    EXPECT_EQ(ListTree(f.session->PaperStoreDir), (Tree{{"handin.pending", "1001\n"}}))
        << "no partial package; the record of the unfinished hand-in stays for the next start";
    EXPECT_TRUE(StudentFilesWithoutBackup() == before) << "the examinee folder changed";
    EXPECT_EQ(f.Stored(1).answer, std::optional<std::string>("0100"));
    const std::vector<std::string> messages = f.Messages();
    // The error dialog's text starts with this line and its \r\n ending; rfind at 0 tests that
    // prefix.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.rfind("提取结果错误，请关闭所有考试文件，再重试一次\r\n", 0) == 0;
    }));
}

}  // namespace
}  // namespace vantrel::test
