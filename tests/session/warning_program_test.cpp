#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/messenger.h"
#include "session/warning_program.h"
#include "support/temp_dir.h"

#include "support/wait_for.h"

namespace vantrel::test {
namespace {

// A process that ended but was not yet reaped by its new parent counts as ended.
bool Running(std::int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const std::size_t afterName = line.rfind(')');
    return afterName != std::string::npos && afterName + 2 < line.size() && line[afterName + 2] != 'Z' &&
           line[afterName + 2] != 'X';
}

TEST(WarningProgram, LineBreaksBecomeTheMarker) {
    const struct {
        const char* text;
        const char* argument;
    } cases[] = {
        {"第一行\r\n第二行", "第一行@@@@@@第二行"},
        {"\r\n交卷完成！", "@@@@@@交卷完成！"},
        {"a\rb\nc d", "a@@@@@@bc d"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::WarningLineBreaks(c.text), c.argument) << c.text;
    }
}

TEST(WarningProgram, AMissingProgramIsReportedNotFatal) {
    TempDir emptyFolder;
    EXPECT_FALSE(app::StartWarningProgram(emptyFolder.path(), "考试时间已到！"));
}

// The real program: started from its folder, it registers its window, and the client's shuthint closes it.
TEST(WarningProgram, TheRealProgramShowsUntilTheClientClosesIt) {
    // The started program finds its message folder through the environment: a private one for this test.
    TempDir runtime;
    struct PrivateRuntime {
        explicit PrivateRuntime(const std::filesystem::path& folder) {
            setenv("VANTREL_RUNTIME_DIR", folder.c_str(), 1);
        }
        ~PrivateRuntime() { unsetenv("VANTREL_RUNTIME_DIR"); }
    } privateRuntime(runtime.path());
    platform::Messenger messenger(runtime.path());

    const std::filesystem::path program = PLISTAVO_PATH;
    std::int64_t pid = 0;
    ASSERT_TRUE(app::StartWarningProgram(program.parent_path(), "考试时间只剩2分钟！@@@@@@请保存", &pid));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return messenger.FindWindow(app::WarningWindowClass) != 0; }))
        << "the warning window never registered";

    app::CloseWarningWindow(messenger);
    EXPECT_TRUE(WaitFor([&] { return !Running(pid); })) << "still running";
    EXPECT_EQ(messenger.FindWindow(app::WarningWindowClass), 0u);
}

}  // namespace
}  // namespace vantrel::test
