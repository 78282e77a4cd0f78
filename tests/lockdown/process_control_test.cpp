/*
 * Tests how the lockdown code picks processes by executable name and ends them.
 * ExecutableFieldNames decides whether a field names a program. ChildProcesses starts copies of
 * sleep under chosen names and gives the kill functions a filter that admits only those children,
 * so no other process on the machine is touched. Each test starts children, calls killoffice,
 * killapps or KillProcessByName, then checks which children ended by SIGKILL and which still run.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "lockdown/process_control.h"
#include "support/temp_dir.h"

// The current environment, passed on to each spawned child.
extern char** environ;

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

TEST(ExecutableFieldNames, WholeFieldOrFileNamePartWithoutRegardToCase) {
    struct Case {
        const char* field;
        const char* name;
        bool names;
    } cases[] = {
        {"winword.exe", "winword.exe", true},
        {"WinWord.EXE", "winword.exe", true},
        {"/opt/office/program/soffice.bin", "soffice.bin", true},
        {"C:\\Program Files\\Office\\WINWORD.EXE", "winword.exe", true},
        {"xsoffice.bin", "soffice.bin", false},
        {"/usr/bin/xsoffice.bin", "soffice.bin", false},
        {"soffice.bin.old", "soffice.bin", false},
        {"/usr/bin/et", "et", true},
        {"/usr/bin/get", "et", false},
        {"", "et", false},
    };
    // A field names the program when the whole field, or the part after its last / or \, equals
    // the name regardless of case; a longer name, a suffix or an empty field does not.
    for (const Case& c : cases) {
        EXPECT_EQ(lockdown::ExecutableFieldNames(c.field, c.name), c.names) << c.field << " / " << c.name;
    }
}

// Children of this test run as copies of a harmless program under chosen names; only they may be ended.
class ChildProcesses {
  public:
    // Kills and reaps every child still recorded, so none outlives the test; children already
    // reaped by Killed have been removed from the set.
    ~ChildProcesses() {
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    pid_t Start(const std::string& name) {
        const fs::path program = dir_ / name;
        // The copy carries the chosen name, so the running program's file name is that name.
        fs::copy_file("/bin/sleep", program);
        const char* argv[] = {program.c_str(), "60", nullptr};
        pid_t pid = 0;
        // The argument 60 keeps sleep running far longer than any test needs.
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return 0;
        }
        running_.insert(pid);
        // Wait until the child runs the copy, so that the scan sees it under its name.
        const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
        // Up to 500 tries 10 ms apart, five seconds in all; until exec completes, the link can
        // still point at the test program.
        for (int i = 0; i < 500; ++i) {
            std::error_code error;
            if (fs::read_symlink(exe, error) == program) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid;
    }

    // True when the child is still running a moment after the kill.
    bool Running(pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // With WNOHANG, waitpid returns 0 while the child still runs; a returned pid means it
        // ended and has now been reaped.
        return ::waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // True when the child was ended by SIGKILL (waits for it a while).
    bool Killed(pid_t pid) {
        int status = 0;
        // Up to 200 tries 10 ms apart, two seconds in all, before reporting that the child did not
        // end.
        for (int i = 0; i < 200; ++i) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                // Reaped children leave the set, so the destructor does not signal a pid that may
                // have been reused.
                running_.erase(pid);
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    lockdown::ProcessFilter OnlyMine() const {
        // The lambda holds this, so the filter must not outlive the ChildProcesses that made it.
        return [this](int pid) { return running_.contains(static_cast<pid_t>(pid)); };
    }

  private:
    TempDir dir_;
    std::set<pid_t> running_;
};

TEST(KillProcessByName, EndsListedProgramsButNotNamesThatOnlyEndAlike) {
    ChildProcesses children;
    // Mixed case and a lookalike name ending in soffice.bin test the matching rules through real
    // processes.
    const pid_t word = children.Start("WinWord.EXE");
    const pid_t suite = children.Start("soffice.bin");
    const pid_t lookalike = children.Start("xsoffice.bin");
    const pid_t database = children.Start("vfp6.exe");

    lockdown::killoffice(children.OnlyMine());
    EXPECT_TRUE(children.Killed(word));
    EXPECT_TRUE(children.Killed(suite));
    // xsoffice.bin only ends like soffice.bin, so it survives both kill calls.
    EXPECT_TRUE(children.Running(lookalike));
    EXPECT_TRUE(children.Running(database)) << "not on the office list";

    // killapps ends vfp6.exe, which killoffice left running.
    lockdown::killapps(children.OnlyMine());
    EXPECT_TRUE(children.Killed(database));
    EXPECT_TRUE(children.Running(lookalike));
}

TEST(KillProcessByName, ReportsWhetherAnythingWasEnded) {
    ChildProcesses children;
    // No child exists yet, so nothing is ended and the result is false.
    EXPECT_FALSE(lockdown::KillProcessByName("mspaint.exe", children.OnlyMine()));
    const pid_t paint = children.Start("mspaint.exe");
    EXPECT_TRUE(lockdown::KillProcessByName("MSPAINT.EXE", children.OnlyMine()));
    EXPECT_TRUE(children.Killed(paint));
    // The client itself is never ended, whatever its name.
    EXPECT_FALSE(lockdown::KillProcessByName(fs::read_symlink("/proc/self/exe").filename().string(),
                                             [](int pid) { return pid == ::getpid(); }));
}

}  // namespace
}  // namespace vantrel::test
