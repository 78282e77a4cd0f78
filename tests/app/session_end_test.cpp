#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "answer/answer_controls_ui.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "support/answer_window_fixture.h"
#include "support/client_process.h"
#include "support/companion_stand_in.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The session row and every answer row, as the database shell reads them.
std::string StoredSession(const fs::path& database, const std::string& password, const TempDir& scratch) {
    const fs::path script = scratch / "read.sql";
    WriteFile(script, "PRAGMA key = '" + password +
                          "';\n.mode line\nSELECT * FROM Texamconf;\nSELECT * FROM Tresults ORDER BY 1;\n");
    const std::string command =
        "sqlcipher -batch '" + database.string() + "' < '" + script.string() + "' 2>&1";
    std::string output;
    // If the shell cannot be started the result is empty, which the check for "memory" after the
    // first read catches.
    if (FILE* shell = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0 at the end of the shell's output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
            output.append(buffer, n);
        }
        ::pclose(shell);
    }
    return output;
}

// Runs the event loop until done() holds, for at most limit.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // done() is checked before any pumping, so a condition that already holds returns true at
    // once; the deadline is checked only after a false result.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// An examinee logs in and answers; the workstation is restarted into the stored exam (the real client,
// a process of its own, which waits in the invigilator console); then the desktop session ends.
TEST(SessionEnd, TerminationDuringAnExamEndsTheClientWithoutSubmission) {
    prepare::PaperSource source = AnswerPaperSource();
    source.exam.shutUsb = 1;  // the start-up tells the companion client, just before the console opens
    AnswerWindowFixture f(source);
    f.LogIn();
    f.Show(3);
    // A word that can be searched for in the shell's output proves the answer reached the
    // database.
    QTest::keyClicks(f.w().BlankBoxes[0], "memory");
    const fs::path database = fs::path(f.session->ExamInfDir) / "vtexampaperdb";
    const std::string password = f.session->EnvZ;
    // The in-process windows go before the real client starts, so only one client works on the
    // exam.
    delete f.bar->ExamWindow;
    f.bar.reset();
    f.viewer.reset();
    f.NewProcess();

    const TempDir scratch;
    const std::string before = StoredSession(database, password, scratch);
    // This snapshot is what must come back unchanged after the client ends.
    ASSERT_NE(before.find("memory"), std::string::npos) << before;

    CompanionStandIn companion(scratch.path());
    const pid_t client =
        StartClientProcess(f.exam.programDir, f.exam.drive, f.runtime.path(), scratch / "config");
    ASSERT_GE(client, 0);
    // ToldStorageState turns true once start-up has announced storage blocking, which shutUsb
    // makes it do just before the console opens, so it marks the client as waiting there.
    const bool atConsole = RunUntil(
        [&] {
            companion.Pump();
            return companion.ToldStorageState();
        },
        60s);
    if (!atConsole) {
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
        FAIL() << "the client did not start up into the stored exam";
    }
    // Any message counted beyond this one after SIGTERM would be a submission.
    const std::size_t toldBefore = companion.received.size();

    ::kill(client, SIGTERM);
    // An empty result means the client had not exited within 30 seconds.
    const std::optional<int> status = WaitForExit(client, 30s);
    if (!status) {
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
        FAIL() << "the client did not end";
    }
    EXPECT_TRUE(WIFEXITED(*status)) << "ended in order, not by the signal";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(StoredSession(database, password, scratch), before) << "the session row and answers are intact";
    // The condition never holds, so this pumps for the full 200 ms to let a late message arrive
    // before counting.
    RunUntil(
        [&] {
            companion.Pump();
            return false;
        },
        200ms);
    EXPECT_EQ(companion.received.size(), toldBefore) << "nothing submitted to the companion client";
    // An answer package would end in "_disk.zip" anywhere under the exam root.
    for (const auto& entry : fs::recursive_directory_iterator(f.exam.root.path())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with("_disk.zip"))
            << "no answer package: " << entry.path();
    }
}

}  // namespace
}  // namespace vantrel::test
