#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/exam_clock.h"
#include "app/startup_sequence.h"
#include "console/console_host.h"
#include "login/login_host.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "session/app_context.h"

namespace vantrel::login {
class Tload_form;
}
namespace vantrel::answer {
class Texam_form;
class TFUshowtimu;
class Tuinput_form;
}  // namespace vantrel::answer

namespace vantrel::app {

// The main bar: a thin always-on-top strip at the top of the screen with the examinee's identity, the
// countdown, the companion client's state and the four buttons. Its creation runs the start-up sequence;
// its timer is the exam clock.
//
// Its three states: after start-up (clock off, "查询" on, "退出", "显示" disabled, "监考" on); exam under
// way (clock on, "查询" on, "交卷", "隐藏"/"显示" enabled); submitted (clock off, "查询", "交卷" and
// "隐藏"/"显示" disabled). "监考" is always enabled.
class BarClientLink;

class Tksmainform : public QWidget,
                    public StartupHost,
                    public console::ConsoleHost,
                    public login::LoginHost,
                    private ExamClockHost {
    Q_OBJECT
  public:
    explicit Tksmainform(AppContext& context, QWidget* parent = nullptr);
    ~Tksmainform() override;

    // Runs the start-up sequence; call once, right after construction.
    StartupOutcome FormCreate();

    // True once the application was asked to end (before or after its event loop started).
    bool TerminateRequested() const { return terminateRequested_; }
    // The close guard: 1 refuses closing, 0 allows it.
    int CloseGuard() const { return closeGuard_; }
    void SetCloseGuard(int value) { closeGuard_ = value; }
    // Whether an attempt to close the bar is allowed: exactly when the close guard is released.
    bool FormCloseQuery() const { return closeGuard_ == 0; }

    login::Tload_form* LoginWindow() const { return loadForm_; }

    // The answer window (created by the login), the operation-question viewer (created at start-up) and
    // the hint window; the bar shows and hides them. Any of them may be null.
    answer::Texam_form* ExamWindow = nullptr;
    answer::TFUshowtimu* Viewer = nullptr;
    QWidget* HintWindow = nullptr;
    AppContext& Context() { return context_; }

    // A message of the companion service, come over its link (whose peer the link has checked), or of the
    // trusted sender described.
    void ReceiveFromCompanion(const platform::WindowMessage& message, const std::string& sender = {});

    // Opens the invigilator console modally; tests may replace how it is opened.
    void SetConsoleOpener(std::function<void()> opener) { consoleOpener_ = std::move(opener); }

    // StartupHost
    void DisableClock() override;
    void ArmCloseGuard() override;
    void PlaceAtTopCentre() override;
    void SetIdentityText(const std::string& text) override;
    std::uint64_t BarHandle() override { return handle_; }
    void ProcessPendingEvents() override;
    void closeapp() override;
    void Terminate() override;
    // The desktop session ends (log off, shut down, the process told to terminate): the program ends
    // without a submission and without a question, restoring what closeapp restores.
    void WMQueryEndSession();
    void ShowLoginWindow() override;
    void ClickConsoleButton() override;

    // ConsoleHost
    bool ClockRunning() override { return Timer1->isActive(); }
    void RestartClock() override;
    bool EnableLoginConfirm() override;
    void CompleteLogin() override;

    // LoginHost and AnswerHost
    void SetAnswerWindow(answer::Texam_form* window) override { ExamWindow = window; }
    answer::Texam_form* AnswerWindow() override { return ExamWindow; }
    answer::TFUshowtimu* OperationViewer() override { return Viewer; }
    QWidget* OpenHint() override { return HintWindow; }
    void SetOpenHint(QWidget* hint) override { HintWindow = hint; }
    void SetExamWindowsShown(bool shown) override;
    void RestoreBar() override;
    // The exam is under way: the clock runs, "查询" is on, BitBtn2 reads "交卷", BitBtn3 "隐藏" enabled.
    // The caller sets the clock's base (StartTick, ClockCheckpoint) first.
    void EnterExamState() override;
    // The examinee has submitted: the clock stops, "查询", BitBtn2 and BitBtn3 are disabled.
    void EnterSubmittedState() override;

    // MainBarHost
    void StopClock() override;
    void HideAnswerWindow() override;
    void ReleaseCloseGuard() override { closeGuard_ = 0; }
    SubmissionProgress& ProgressWindow() override;

    // Closes an open warning window, if any.
    void shuthint();
    // Replaces an open warning window by a new one showing text.
    void ShowWarning(const std::string& text) override;

    // Event handlers.
    void Timer1Timer();
    void SpeedButton1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn1Click();
    void Label2MouseEnter();

    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QToolButton* SpeedButton1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn1;
    QTimer* Timer1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ExamClockHost
    void BackUpTheoryAnswers() override;
    void ReviveAnswerWindow() override;
    void ShowCountdown(const Countdown& countdown) override;
    void StopClockForSubmission() override;
    std::string CompletionReport() override;
    void LockForSubmission() override;
    void SubmitAtTimeUp() override;

    void BuildControls();
    void OnWindowMessage(const platform::WindowMessage& message, const platform::Messenger::Sender& sender);
    void ShowViewerByHotKey();
    void HideExamWindows();
    void ShowError(const std::exception& error);
    void RestorePropertyPage();

    AppContext& context_;
    ExamClock clock_;
    std::uint64_t handle_ = 0;
    int closeGuard_ = 0;
    bool terminateRequested_ = false;
    login::Tload_form* loadForm_ = nullptr;
    std::function<void()> consoleOpener_;
    answer::Tuinput_form* progressWindow_ = nullptr;
    std::unique_ptr<BarClientLink> clientLink_;
};

}  // namespace vantrel::app
