#pragma once

#include <cstdint>
#include <string>

namespace vantrel::app {

// The progress window of a submission: a heading, a status line and a bar from 0 to 100.
class SubmissionProgress {
  public:
    virtual ~SubmissionProgress() = default;
    virtual void SetHeading(const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual int Position() const = 0;
    // Clamped to 0..100.
    virtual void SetPosition(int position) = 0;

  protected:
    SubmissionProgress() = default;
    SubmissionProgress(const SubmissionProgress&) = default;
    SubmissionProgress& operator=(const SubmissionProgress&) = default;
};

// The main bar as the operations below it reach it through the context: its clock, its buttons, its close
// guard, the handle other programs reply to, the progress window it owns and the orderly exit.
class MainBarHost {
  public:
    virtual ~MainBarHost() = default;

    virtual void StopClock() = 0;
    virtual void HideAnswerWindow() = 0;
    // The clock stops; "查询", "交卷" and "隐藏"/"显示" are disabled.
    virtual void EnterSubmittedState() = 0;
    // Lets the bar close (its close guard is released).
    virtual void ReleaseCloseGuard() = 0;
    virtual std::uint64_t BarHandle() = 0;
    // Lets the user interface repaint between the steps of a long operation.
    virtual void ProcessPendingEvents() = 0;
    // The bar's progress window, created and shown on first use; it stays until the program ends.
    virtual SubmissionProgress& ProgressWindow() = 0;
    // The orderly exit: tells the companion client and ends the application.
    virtual void closeapp() = 0;

  protected:
    MainBarHost() = default;
    MainBarHost(const MainBarHost&) = default;
    MainBarHost& operator=(const MainBarHost&) = default;
};

}  // namespace vantrel::app
