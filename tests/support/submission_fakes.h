#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session/main_bar_host.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {

// A main bar that records what the submission routes ask of it.
class RecordingBar : public app::MainBarHost, public app::SubmissionProgress {
  public:
    void StopClock() override { calls.push_back("StopClock"); }
    void HideAnswerWindow() override { calls.push_back("HideAnswerWindow"); }
    void EnterSubmittedState() override { calls.push_back("EnterSubmittedState"); }
    void ReleaseCloseGuard() override { calls.push_back("ReleaseCloseGuard"); }
    std::uint64_t BarHandle() override { return 4242; }
    void ProcessPendingEvents() override {}
    app::SubmissionProgress& ProgressWindow() override { return *this; }
    void closeapp() override { calls.push_back("closeapp"); }

    void SetHeading(const std::string& text) override { heading = text; }
    void SetStatus(const std::string& text) override { status = text; }
    int Position() const override { return position; }
    void SetPosition(int value) override { position = std::clamp(value, 0, 100); }

    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    std::vector<std::string> calls;
    std::string heading;
    std::string status;
    int position = 0;
};

// A warning program in a program folder that writes each argument it is started with as one line of a
// file, so that tests read what the examinee would have been shown.
class RecordingWarningProgram {
  public:
    explicit RecordingWarningProgram(const std::filesystem::path& programDir)
        : output_(programDir / "plistavo.out") {
        const std::filesystem::path program = programDir / "plistavo";
        WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + output_.string() + "'\n");
        ::chmod(program.c_str(), 0755);
    }

    // The arguments so far, after waiting until at least count arrived.
    std::vector<std::string> Shown(std::size_t count = 1) const {
        WaitFor([&] { return Lines().size() >= count; });
        return Lines();
    }

  private:
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::error_code ignored;
        if (!std::filesystem::exists(output_, ignored)) {
            return lines;
        }
        std::istringstream text(ReadFile(output_));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path output_;
};

}  // namespace vantrel::test
