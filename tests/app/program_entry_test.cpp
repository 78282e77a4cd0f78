#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/program_run_ui.h"
#include "platform/instance_lock.h"
#include "support/fake_dialogs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

// The client is started as a real process from a program folder of its own (its start-up works beside its
// executable), with a private runtime folder and an exam drive without a paper: a client that gets past the
// single-instance check builds its working folder and then waits at the "no paper" message. It shows its
// windows offscreen, or on the X display given.
class ClientProcess {
  public:
    explicit ClientProcess(const TempDir& root, const std::string& xDisplay = {}) {
        const fs::path built = fs::read_symlink("/proc/self/exe").parent_path() / "vantrel";
        programDir_ = root / "program";
        fs::create_directories(programDir_);
        fs::create_directories(root / "drive");
        fs::copy_file(built, programDir_ / "vantrel");
        const std::string drives = "C=" + (root / "drive").string();
        const std::string runtime = (root / "runtime").string();
        pid_ = fork();
        if (pid_ == 0) {
            if (xDisplay.empty()) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            } else {
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                setenv("DISPLAY", xDisplay.c_str(), 1);
            }
            setenv("VANTREL_DRIVES", drives.c_str(), 1);
            setenv("VANTREL_RUNTIME_DIR", runtime.c_str(), 1);
            const std::string exe = (programDir_ / "vantrel").string();
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ClientProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    // True when the working folder appeared within the time given.
    bool StartedWithin(std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(programDir_ / "source")) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    pid_t pid() const { return pid_; }
    bool Running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    fs::path programDir_;
    pid_t pid_ = -1;
};

// Read from the screen: the second client's first and only window is its message, and it starts nothing.
// A second client that crashed, hung or started up anyway (its splash comes first) fails here.
TEST(ProgramEntry, ASecondInstanceIsRefusedBeforeAnyStartUp) {
    TempDir root;
    fs::create_directories(root / "runtime");
    {
        ClientProcess first(root);
        EXPECT_TRUE(first.StartedWithin(std::chrono::seconds(20))) << "a lone client starts up";
    }
    fs::remove_all(root / "program");

    XvfbServer x;
    if (x.display().empty()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    WindowWatcher screen(x.display());
    ASSERT_TRUE(screen.connected());
    auto held = platform::InstanceLock::TryAcquire("Vantrel", root / "runtime");
    ASSERT_NE(held, nullptr);
    ClientProcess second(root, x.display());
    const auto first = screen.NextMapped(std::chrono::seconds(30));
    ASSERT_TRUE(first) << "the second client shows nothing";
    EXPECT_TRUE(first->title.starts_with("系统提示")) << first->title;
    EXPECT_EQ(first->pid, second.pid());
    EXPECT_FALSE(screen.NextMapped(std::chrono::seconds(1)))
        << "a second window: " << screen.seen().back().title;
    EXPECT_TRUE(second.Running()) << "it waits for the message to be read";
    EXPECT_FALSE(fs::exists(root / "program" / "source")) << "it started up beside the first";
}

// A second copy is told that the client runs and ends; a system part that refuses (here a runtime folder
// that is a file, so neither the instance lock nor the message endpoint can be made) ends the client with
// a message naming the cause instead of an abort.
TEST(ProgramEntry, ASecondCopyOrARefusingSystemEndsWithAMessage) {
    TempDir root;
    fs::create_directories(root / "runtime");
    WriteFile(root / "not a folder", "");
    {
        ScopedEnv runtime("VANTREL_RUNTIME_DIR", (root / "runtime").c_str());
        auto held = platform::InstanceLock::TryAcquire("Vantrel");
        ASSERT_NE(held, nullptr);
        FakeDialogs dialogs;
        EXPECT_EQ(app::RunClient(dialogs), 0);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].text, "考试系统已运行");
        EXPECT_EQ(dialogs.shown()[0].caption, "系统提示");
    }
    {
        ScopedEnv runtime("VANTREL_RUNTIME_DIR", (root / "not a folder").c_str());
        FakeDialogs dialogs;
        EXPECT_EQ(app::RunClient(dialogs), 1);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        const std::string& text = dialogs.shown()[0].text;
        EXPECT_TRUE(text.starts_with(std::string(app::StartupFailedText) + "\n")) << text;
        EXPECT_NE(text.find("not a folder"), std::string::npos) << text;
        EXPECT_EQ(dialogs.shown()[0].icon, platform::DialogIcon::Error);
    }
}

}  // namespace
}  // namespace vantrel::test
