// A hand-in killed at any moment: the real client, a process of its own, is told to hand in and killed
// with SIGKILL at points spread over the whole route. What it leaves is read back with the sqlcipher shell
// and Info-ZIP unzip; the next start must tell a hand-in without a proved package from a finished one, and
// the invigilator's console must finish it without the examinee.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "answer/answer_controls_ui.h"
#include "db/exam_files.h"
#include "services/archive.h"
#include "session/hand_in_record.h"
#include "support/client_process.h"
#include "support/companion_stand_in.h"
#include "support/console_fixture.h"
#include "support/package_tools.h"
#include "support/submission_fakes.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The examinee's large piece of work: it makes the route last long enough to be hit at many points.
constexpr std::size_t kWorkBytes = 8 * 1024 * 1024;

class HandInKill : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HasProgram("unzip") || !HasProgram("sqlcipher")) {
            GTEST_SKIP() << "unzip and sqlcipher read what the client left";
        }
        // The examinee answers and leaves a large piece of work, so that the route takes a while.
        f.LogIn();
        f.Show(1);
        QTest::mouseClick(f.w().OptionRadios[1], Qt::LeftButton);
        ASSERT_EQ(f.Stored(1).answer, std::optional<std::string>("0100"));
        std::mt19937 random(7);
        std::string work(kWorkBytes, '\0');
        std::generate(work.begin(), work.end(), [&] { return static_cast<char>(random()); });
        WriteFile(fs::path(f.session->StudentDir) / "大作业.bin", work);
        database = fs::path(f.session->ExamInfDir) / db::PaperDbName;
        password = f.session->EnvZ;
        store = f.session->PaperStoreDir;
        EndInProcessClient();
    }

    void EndInProcessClient() {
        f.console.reset();
        if (f.bar) {
            delete f.bar->ExamWindow;
        }
        f.bar.reset();
        f.viewer.reset();
        f.context.reset();
        f.NewProcess();
    }

    // Starts the real client into the stored exam and hands in as the companion's forced submission does;
    // the moment the command was posted.
    pid_t StartAndHandIn(std::chrono::steady_clock::time_point& commanded) {
        // A stand-in of its own for each start: what earlier starts told is not this client's word.
        companion.emplace(scratch.path());
        const pid_t client =
            StartClientProcess(f.exam.programDir, f.exam.drive, f.runtime.path(), scratch.path() / "config");
        // The storage state is the start-up's last word to the companion, just before the console opens.
        const bool atConsole = WaitFor(
            [&] {
                companion->Pump();
                return companion->ToldStorageState();
            },
            60000);
        const platform::WindowHandle bar = f.messenger->FindWindow("Tksmainform");
        if (!atConsole || bar == 0) {
            KillNow(client);
            ADD_FAILURE() << "the client did not start up into the stored exam";
            return -1;
        }
        f.messenger->PostMessage(bar, platform::ClientMessage, 0, 22);
        commanded = std::chrono::steady_clock::now();
        return client;
    }

    std::string Flag() const {
        const std::string flag = SqlcipherQuery(database, password, "select abcentflag from Texamconf");
        return flag.substr(0, flag.find('\n'));
    }

    std::vector<fs::path> Packages() const {
        std::vector<fs::path> packages;
        for (const fs::directory_entry& entry : fs::directory_iterator(store)) {
            if (entry.path().filename().string().ends_with("_disk.zip")) {
                packages.push_back(entry.path());
            }
        }
        return packages;
    }

    // A package that Info-ZIP unpacks whole and that holds the examinee's answer and work.
    bool HoldsTheHandIn(const fs::path& package) {
        const TempDir unpacked;
        return UnzipWithPassword(package, std::string(ArchivePassword), unpacked.path()) == 0 &&
               fs::file_size(unpacked / "考生文件夹" / "大作业.bin") == kWorkBytes &&
               SqlcipherQuery(unpacked / "kexam_inf" / db::PaperDbName, db::FixedDbPassword,
                              "select stu_ans from Tresults where Q_no = 1") == "0100\n";
    }

    // The next start of the client on the drive the killed one left.
    app::StartupOutcome StartInProcess() {
        firstMessage = f.dialogs.shown().size();
        f.context = std::make_unique<app::AppContext>(f.Context());
        f.bar = std::make_unique<app::Tksmainform>(*f.context);
        f.viewer = std::make_unique<answer::TFUshowtimu>(*f.context, *f.bar);
        f.bar->Viewer = f.viewer.get();
        f.bar->SetConsoleOpener([this] { f.ShowConsole(); });
        return f.bar->FormCreate();
    }

    // Back to an exam under way, for the next round.
    void ResetToExamUnderWay() {
        EndInProcessClient();
        SqlcipherQuery(database, password, "update Texamconf set abcentflag = '1', note = '?'");
        for (const fs::path& package : Packages()) {
            fs::remove(package);
        }
        fs::remove(store / "handin.pending");
        fs::remove(f.exam.programDir / "plistavo.out");
    }

    static prepare::PaperSource Source() {
        prepare::PaperSource source = AnswerPaperSource();
        source.exam.shutUsb = 1;
        return source;
    }

    ConsoleFixture f{Source()};
    RecordingWarningProgram warning{f.exam.programDir};
    TempDir scratch;
    fs::path database;
    std::string password;
    fs::path store;
    std::optional<CompanionStandIn> companion;
    std::size_t firstMessage = 0;  // the first message box of the latest start
};

TEST_F(HandInKill, NoKillLeavesAHandInWithoutAPackageAndTheConsoleFinishesAnUnprovedOne) {
    // An undisturbed hand-in, timed.
    std::chrono::steady_clock::time_point commanded;
    const pid_t whole = StartAndHandIn(commanded);
    ASSERT_GT(whole, 0);
    const std::optional<int> status = WaitForExit(whole, 120s);
    const auto route = std::chrono::steady_clock::now() - commanded;
    if (!status) {
        KillNow(whole);
        FAIL() << "the hand-in did not end the client";
    }
    ASSERT_EQ(warning.Shown(), std::vector<std::string>{"@@@@@@网络故障，交卷失败！请监考处理。"});
    ASSERT_EQ(Flag(), "2");
    ASSERT_EQ(Packages().size(), 1u);
    EXPECT_TRUE(HoldsTheHandIn(Packages()[0]));
    EXPECT_FALSE(fs::exists(store / "handin.pending")) << "a proved hand-in leaves no record";
    ResetToExamUnderWay();

    // Kills spread over the whole route.
    constexpr int kRounds = 6;
    int unfinished = 0;
    std::mt19937 random(2024);
    for (int round = 0; round < kRounds; ++round) {
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
            route * (round + std::uniform_real_distribution<double>(0.1, 0.9)(random)) / kRounds);
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " ms after the command");
        const pid_t client = StartAndHandIn(commanded);
        ASSERT_GT(client, 0);
        std::this_thread::sleep_until(commanded + delay);
        KillNow(client);

        const std::string flag = Flag();
        const bool recorded = fs::exists(store / "handin.pending");
        const std::vector<fs::path> packages = Packages();
        if (flag == "1") {
            EXPECT_EQ(StartInProcess(), app::StartupOutcome::ConsoleOpened);
            EXPECT_EQ(f.dialogs.shown().at(firstMessage).text, "前场考生尚未交卷，请监考处理！");
        } else if (flag == "2" && !recorded) {
            // Handed in: the package was proved.
            ASSERT_EQ(packages.size(), 1u) << "handed in without a package";
            EXPECT_TRUE(HoldsTheHandIn(packages[0]));
            EXPECT_EQ(StartInProcess(), app::StartupOutcome::LoginShown);
            EXPECT_EQ(f.session->LoginState, "2");
        } else {
            ASSERT_EQ(flag, "2");
            ASSERT_EQ(StartInProcess(), app::StartupOutcome::ConsoleOpened);
            EXPECT_EQ(f.dialogs.shown().at(firstMessage).text,
                      std::string("前场考生交卷未完成，请监考处理！\n") + app::UnprovedPackageCause);
            if (++unfinished > 1) {
                ResetToExamUnderWay();
                continue;
            }
            const std::string note =
                SqlcipherQuery(database, password, "select note, endtime from Texamconf");
            // The invigilator was told; the console finishes the hand-in (once is enough to show it).
            ASSERT_TRUE(f.console);
            EXPECT_EQ(f.console->Label7->text().toStdString(), "当前考生交卷未完成，请处理！");
            f.TypePassword(InvigilatorPassword);
            f.dialogs.Answer(platform::DialogResult::Yes);
            QTest::mouseClick(f.console->BitBtn6, Qt::LeftButton);
            EXPECT_TRUE(f.bar->TerminateRequested());
            const std::vector<fs::path> finished = Packages();
            ASSERT_FALSE(finished.empty());
            EXPECT_TRUE(
                HoldsTheHandIn(*std::max_element(finished.begin(), finished.end(), [](auto& a, auto& b) {
                    return fs::last_write_time(a) < fs::last_write_time(b);
                })));
            EXPECT_FALSE(fs::exists(store / "handin.pending"));
            EXPECT_EQ(SqlcipherQuery(database, password, "select note, endtime from Texamconf"), note)
                << "the examinee's own hand-in record stays";
            EndInProcessClient();
            EXPECT_EQ(StartInProcess(), app::StartupOutcome::LoginShown) << "now handed in";
            EXPECT_EQ(f.session->LoginState, "2");
        }
        ResetToExamUnderWay();
    }
    EXPECT_GT(unfinished, 0) << "no kill fell between the hand-in's record and its proof";
}

}  // namespace
}  // namespace vantrel::test
