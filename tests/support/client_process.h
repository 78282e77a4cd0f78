#pragma once

// The real client, a process of its own, started on a prepared drive (header-only like the fixtures).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace vantrel::test {

// Starts the built client from programDir (copied there once, beside path.ini) with the exam drive as C:,
// a private runtime folder, no reach into this machine's service manager, and an offscreen display or the X
// display given.
inline pid_t StartClientProcess(const std::filesystem::path& programDir, const std::filesystem::path& drive,
                                const std::filesystem::path& runtime, const std::filesystem::path& config,
                                const std::string& xDisplay = {}) {
    const std::filesystem::path exe = programDir / "vantrel";
    if (!std::filesystem::exists(exe)) {
        std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vantrel",
                                   exe);
    }
    const std::string drives = "C=" + drive.string();
    const pid_t client = ::fork();
    if (client == 0) {
        if (xDisplay.empty()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("DISPLAY", xDisplay.c_str(), 1);
        }
        ::setenv("VANTREL_DRIVES", drives.c_str(), 1);
        ::setenv("VANTREL_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Stopping the sharing services must not reach this machine's service manager.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return client;
}

// The exit status of a child, waited for at most limit; nothing when it is still running.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

// Kills a child at once (no orderly end) and reaps it.
inline void KillNow(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace vantrel::test
