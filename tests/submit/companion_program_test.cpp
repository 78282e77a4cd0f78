#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/messenger.h"
#include "services/archive.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::ClientMessage;
using platform::WindowMessage;

// The real companion program serving a drive whose paper store holds an answer package, talking to this
// test in the exam client's place.
class CompanionProgram : public ::testing::Test {
  protected:
    CompanionProgram() {
        WriteFile(drive.path() / "stage" / "考生文件夹" / "a.docx", "the examinee's work");
        WriteFile(drive.path() / "stage" / "kexam_inf" / "check.ini", "[Transfer]\n");
        fs::create_directories(drive.path() / "vtqsource");
        ZipFolders(drive.path() / "vtqsource" / package, drive.path() / "stage", "考生文件夹|kexam_inf|");
        fs::create_directories(collection);
        client = messenger.Register("Tksmainform", [this](const WindowMessage& m) { received.push_back(m); });
    }
    ~CompanionProgram() override {
        program.terminate();
        program.waitForFinished(5000);
    }

    void StartProgram() {
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QORVANE_PATH,
                      {"serve", "--collect", QString::fromStdString(collection.string()), "--drive",
                       QString::fromStdString(drive.path().string()), "--poll", "1"});
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    // Waits for the next message whose command is lParam; its wParam.
    std::optional<std::uint64_t> Await(std::int64_t lParam) {
        std::optional<std::uint64_t> wParam;
        WaitFor([&] {
            for (auto it = received.begin(); it != received.end(); ++it) {
                if (it->msg == ClientMessage && it->lParam == lParam) {
                    wParam = it->wParam;
                    received.erase(it);
                    return true;
                }
            }
            return false;
        });
        return wParam;
    }

    TempDir runtime;
    ScopedEnv privateRuntime{"VANTREL_RUNTIME_DIR", runtime.path().c_str()};
    platform::Messenger messenger{runtime.path()};
    TempDir drive;
    TempDir share;
    fs::path collection = share.path() / "collect";
    std::string package = "1001_单机_A_10．0．0．5_2026-12-12 9：00：00_disk.zip";
    platform::WindowHandle client = 0;
    std::vector<WindowMessage> received;
    QProcess program;
};

TEST_F(CompanionProgram, DeliversTheNewestPackageAndAnswersSuccess) {
    StartProgram();
    const auto companion = Await(24);
    ASSERT_TRUE(companion) << program.readAll().toStdString();
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 0));
    ASSERT_TRUE(Await(18)) << "a reachable collection folder is online";

    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    ASSERT_TRUE(Await(20)) << program.readAll().toStdString();
    const fs::path delivered = collection / package;
    ASSERT_TRUE(fs::exists(delivered));
    EXPECT_EQ(ReadFile(delivered), ReadFile(drive.path() / "vtqsource" / package));
    QProcess unzip;
    unzip.start("unzip", {"-t", "-P", QString::fromUtf8(ArchivePassword.data(), ArchivePassword.size()),
                          QString::fromStdString(delivered.string())});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();
    EXPECT_EQ(std::distance(fs::directory_iterator(collection), fs::directory_iterator()), 1)
        << "no temporary file is left";

    program.terminate();
    EXPECT_TRUE(Await(23)) << "the companion says it is going away";
}

TEST_F(CompanionProgram, AShareThatGoesAwayGivesFailureAndOffline) {
    StartProgram();
    const auto companion = Await(24);
    ASSERT_TRUE(companion);
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 0));
    ASSERT_TRUE(Await(18));

    // The share is unmounted between the online report and the submission.
    fs::remove_all(collection);
    ASSERT_TRUE(messenger.PostMessage(*companion, ClientMessage, client, 4));
    EXPECT_TRUE(Await(21));
    EXPECT_TRUE(Await(19)) << "the next look at the folder reports offline";
    EXPECT_FALSE(fs::exists(collection / package));
}

}  // namespace
}  // namespace vantrel::test
