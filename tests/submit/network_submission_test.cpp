// Network submission end to end: the real companion program serves the client of a logged-in examinee,
// an invigilator's "qorvane send submit" forces the submission, and the answer package reaches the
// room's collection folder (or, when the share has gone, the local route finishes alone).

#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <chrono>
#include <filesystem>

#include <memory>

#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "platform/unique_fd.h"
#include "services/archive.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "support/client_with_companion.h"
#include "support/companion_service_process.h"
#include "support/scoped_env.h"
#include "support/submission_fakes.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

class NetworkSubmission : public ::testing::Test, protected ClientWithCompanion {
  protected:
    void SetUp() override {
        f.LogIn();
        f.session->FloppyFlag = "0";
        WriteFile(fs::path(f.session->StudentDir) / "作业.txt", "答案");
        ASSERT_TRUE(ConnectToCompanion())
            << "the client finds the companion and it reports online: " << companion.Output();
        EXPECT_EQ(f.bar->Label3->text(), QStringLiteral("在线"));
    }

    // What an invigilator types at the workstation.
    int Send(const QStringList& command) {
        return companion.Send(command, InvigilatorUid, {InvigilatorUid, InvigilatorGid}).exitCode;
    }

    // Sends a client message straight to the main bar's window as a process of uid (through a socket this
    // test connects, which the kernel stamps with the sender's credentials).
    void SendToBarWindowAs(uid_t uid, const platform::WindowMessage& message) {
        ASSERT_TRUE(SendWindowMessageAs(
            f.messenger->folder() / (std::to_string(f.bar->BarHandle()) + ".sock"), uid, message));
    }

    std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& ending) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().ends_with(ending)) {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    fs::path collection = companion.collection;
};

TEST_F(NetworkSubmission, ThePackageReachesTheCollectionFolder) {
    ASSERT_EQ(Send({"submit"}), 0);
    EXPECT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@交卷完成！"});
    EXPECT_TRUE(f.bar->TerminateRequested());
    const auto packages = FilesIn(f.session->PaperStoreDir, "_disk.zip");
    ASSERT_EQ(packages.size(), 1u);
    const auto delivered = FilesIn(collection, "_disk.zip");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].filename(), packages[0].filename());
    EXPECT_EQ(ReadFile(delivered[0]), ReadFile(packages[0]));
    EXPECT_EQ(f.sessionDb->ADOQy1().FieldByName("note").AsString(), "强制交卷");
}

TEST_F(NetworkSubmission, AShareThatRefusesTheCopyLeavesTheLocalRoute) {
    fs::remove_all(collection);  // the share went away after the companion said it was online
    ASSERT_EQ(Send({"submit"}), 0);
    EXPECT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@网络故障，交卷失败！请监考处理。"});
    EXPECT_EQ(FilesIn(f.session->PaperStoreDir, "_disk.zip").size(), 1u) << "the local package is there";
    EXPECT_TRUE(f.bar->TerminateRequested());
}

TEST_F(NetworkSubmission, AnEarlierPackageWithALaterFileTimeDoesNotStandInForTheExaminees) {
    // An earlier examinee handed in on this workstation by the local route; the clock was set back since.
    TempDir scratch;
    const fs::path stage = scratch.path() / "stage";
    WriteFile(stage / "考生文件夹" / "作业.txt", "earlier work");
    const fs::path earlier =
        fs::path(f.session->PaperStoreDir) / "1000_单机_A_10．0．0．5_2026-12-12 8：00：00_disk.zip";
    ZipFolders(earlier, stage, "考生文件夹|");
    fs::last_write_time(earlier, fs::file_time_type::clock::now() + std::chrono::hours(1));

    ASSERT_EQ(Send({"submit"}), 0);
    EXPECT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@交卷完成！"});
    const auto packages = FilesIn(f.session->PaperStoreDir, "_disk.zip");
    ASSERT_EQ(packages.size(), 2u);
    for (const fs::path& package : packages) {
        const fs::path delivered = collection / package.filename();
        ASSERT_TRUE(fs::exists(delivered)) << package.filename() << " is missing";
        EXPECT_TRUE(ReadFile(delivered) == ReadFile(package)) << package.filename() << " differs";
    }
}

TEST_F(NetworkSubmission, ACompanionThatDiesWhileAskedLeavesTheLocalRoute) {
    // The companion hangs, takes the request into its queue and dies without a word.
    ASSERT_EQ(::kill(static_cast<pid_t>(companion.process.processId()), SIGSTOP), 0);
    SendToBarWindowAs(0, {platform::ClientMessage, 0, 22});  // root forces the submission
    ASSERT_TRUE(WaitFor([&] { return f.session->NetworkSubmission.has_value(); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(companion.process.processId()), SIGKILL), 0);
    companion.process.waitForFinished(5000);

    EXPECT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@网络故障，交卷失败！请监考处理。"});
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_EQ(FilesIn(f.session->PaperStoreDir, "_disk.zip").size(), 1u) << "the local package is there";
    EXPECT_TRUE(FilesIn(collection, "_disk.zip").empty());
}

TEST_F(NetworkSubmission, TimeAndStorageCommandsFromTheCommandLine) {
    f.session->ExamUseTime = 600;
    ASSERT_EQ(Send({"extend", "10"}), 0);
    ASSERT_TRUE(WaitFor([&] { return f.session->ExamUseTime == 1200; }));
    ASSERT_EQ(Send({"storage", "block"}), 0);
    ASSERT_TRUE(WaitFor([&] { return f.session->UsbBlocked; }));
    ASSERT_EQ(Send({"storage", "allow"}), 0);
    ASSERT_TRUE(WaitFor([&] { return !f.session->UsbBlocked; }));
    EXPECT_TRUE(companion.AwaitOutput("received 13 20")) << "the companion logs the client's reply";
}

// The examinee's own processes reach the bar's window and "qorvane send"; neither changes anything.
// The companion's account and root do.
TEST_F(NetworkSubmission, TheExamineeCannotCommandTheClient) {
    f.bar->StopClock();
    f.session->ExamUseTime = 600;
    f.session->UsbBlocked = true;
    const platform::WindowMessage commands[] = {{platform::ClientMessage, 600, 12},
                                                {platform::ClientMessage, 1, 26},
                                                {platform::ClientMessage, 0, 22}};
    for (const platform::WindowMessage& command : commands) {
        SendToBarWindowAs(ExamineeUid, command);
    }
    for (const QStringList& typed : {QStringList{"extend", "600"}, {"storage", "allow"}, {"submit"}}) {
        EXPECT_EQ(companion.Send(typed, ExamineeUid).exitCode, 1);
    }
    // Messages are handled in order: once root's own message has acted, the examinee's have been looked at.
    SendToBarWindowAs(0, {platform::ClientMessage, 1, 12});
    ASSERT_TRUE(WaitFor([&] { return f.session->ExamUseTime == 660; }));
    EXPECT_TRUE(f.session->UsbBlocked);
    EXPECT_FALSE(f.session->SubmissionStarted);
    EXPECT_TRUE(warning.Shown().empty());

    ASSERT_EQ(companion.Send({"extend", "1"}, CompanionUid).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return f.session->ExamUseTime == 720; }));
}

}  // namespace
}  // namespace vantrel::test
