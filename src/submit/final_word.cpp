/*
 * Shows the submission's final word, and supplies a main bar that does nothing for submissions run
 * without one.
 */
#include "submit/final_word.h"

#include "platform/dialogs.h"
#include "platform/log_categories.h"
#include "session/exam_audit.h"
#include "session/warning_program.h"

namespace vantrel::submit {

namespace {

// BarOf hands out NoBar when the context has no main bar, so submission steps can call progress
// and close methods unconditionally.
class NoProgress final : public app::SubmissionProgress {
  public:
    void SetHeading(const std::string&) override {}
    void SetStatus(const std::string&) override {}
    int Position() const override { return 0; }
    void SetPosition(int) override {}
};

class NoBar final : public app::MainBarHost {
  public:
    void StopClock() override {}
    void HideAnswerWindow() override {}
    void EnterSubmittedState() override {}
    void ReleaseCloseGuard() override {}
    std::uint64_t BarHandle() override { return 0; }
    void ProcessPendingEvents() override {}
    app::SubmissionProgress& ProgressWindow() override { return progress_; }
    void closeapp() override {}

  private:
    NoProgress progress_;
};

}  // namespace

void ShowFinalWord(app::AppContext& context, const std::string& text) {
    app::Audit(context.session, platform::lcHandIn(), "handin.outcome", {{"text", text}});
    app::CloseWarningWindow(context.messenger);
    // The outside warning program is tried first; the dialog is only the fallback when it cannot
    // start.
    if (!app::StartWarningProgram(context.programDir, app::WarningLineBreaks(text))) {
        context.dialogs.Show(text, "交卷结果提示", platform::DialogIcon::Information,
                             platform::DialogButtons::Ok);
    }
}

app::MainBarHost& BarOf(app::AppContext& context) {
    // One shared instance, created on first use.
    static NoBar noBar;
    return context.mainBar != nullptr ? *context.mainBar : noBar;
}

void Advance(app::AppContext& context, int step) {
    app::MainBarHost& bar = BarOf(context);
    app::SubmissionProgress& progress = bar.ProgressWindow();
    // The position moves by step from wherever it is; with NoProgress it stays at 0.
    progress.SetPosition(progress.Position() + step);
    bar.ProcessPendingEvents();
}

}  // namespace vantrel::submit
