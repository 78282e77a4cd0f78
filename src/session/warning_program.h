#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::platform {
class Messenger;
}

namespace vantrel::app {

// The warning program: a separate program in the client's folder that shows a message to the examinee in
// a window that stays on top. Its window is found by its class and closed with WM_CLOSE.
inline constexpr const char* WarningProgramFile = "plistavo";
inline constexpr const char* WarningWindowClass = "TFlistavo";
// The program takes its message as one argument; this marker stands for a line break.
inline constexpr const char* WarningLineBreak = "@@@@@@";

// The text as one argument: every CR becomes the line-break marker, every LF is dropped.
std::string WarningLineBreaks(const std::string& text);

// Starts the warning program of the program folder with text as its only argument, without waiting for
// it. False when it cannot be started (missing, not executable). pid, when given, receives its process id.
bool StartWarningProgram(const std::filesystem::path& programDir, const std::string& text,
                         std::int64_t* pid = nullptr);

// Asks the open warning window, if there is one, to close (shuthint). Failures are ignored: the warning
// may already be gone.
void CloseWarningWindow(platform::Messenger& messenger);

}  // namespace vantrel::app
