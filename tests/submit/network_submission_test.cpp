// Network submission end to end: the real companion program serves the client of a logged-in examinee,
// an invigilator's "qorvane send submit" forces the submission, and the answer package reaches the
// room's collection folder (or, when the share has gone, the local route finishes alone).

#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <chrono>
#include <filesystem>

#include "services/archive.h"
#include "support/answer_window_fixture.h"
#include "support/scoped_env.h"
#include "support/submission_fakes.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

class NetworkSubmission : public ::testing::Test {
  protected:
    void SetUp() override {
        f.LogIn();
        f.session->FloppyFlag = "0";
        WriteFile(fs::path(f.session->StudentDir) / "作业.txt", "答案");
        fs::create_directories(collection);
        // The room's set-up: the companion beside the client in its program folder (which holds the drive
        // settings), the drive letters in the environment, and no more than the collection folder named.
        const fs::path program = f.exam.programDir / "qorvane";
        fs::copy_file(QORVANE_PATH, program);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTREL_DRIVES", QString::fromStdString("C=" + f.exam.drive.string()));
        companion.setProcessEnvironment(environment);
        companion.setProcessChannelMode(QProcess::MergedChannels);
        companion.start(QString::fromStdString(program.string()),
                        {"serve", "--collect", QString::fromStdString(collection.string()), "--poll", "1"});
        ASSERT_TRUE(companion.waitForStarted(5000));
        ASSERT_TRUE(WaitFor([&] { return f.session->ClientOnline; }))
            << "the companion announces itself and reports online: " << companion.readAll().toStdString();
        EXPECT_EQ(f.bar->Label3->text(), QStringLiteral("在线"));
    }
    void TearDown() override {
        companion.terminate();
        companion.waitForFinished(5000);
    }

    // What an invigilator types at the workstation.
    int Send(const QStringList& command) {
        QProcess sender;
        sender.start(QORVANE_PATH, QStringList{"send"} + command);
        sender.waitForFinished(10000);
        return sender.exitCode();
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

    AnswerWindowFixture f;
    ScopedEnv runtime{"VANTREL_RUNTIME_DIR", f.runtime.path().c_str()};
    RecordingWarningProgram warning{f.exam.programDir};
    TempDir share;
    fs::path collection = share.path() / "answers";
    QProcess companion;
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
    const fs::path stage = share.path() / "stage";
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
    ASSERT_EQ(::kill(static_cast<pid_t>(companion.processId()), SIGSTOP), 0);
    ASSERT_EQ(Send({"submit"}), 0);
    ASSERT_TRUE(WaitFor([&] { return f.session->NetworkSubmission.has_value(); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(companion.processId()), SIGKILL), 0);
    companion.waitForFinished(5000);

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
    QByteArray printed;
    EXPECT_TRUE(WaitFor([&] {
        printed += companion.readAll();
        return printed.contains("received 13 20");
    })) << "the companion prints the client's reply: "
        << printed.toStdString();
}

}  // namespace
}  // namespace vantrel::test
