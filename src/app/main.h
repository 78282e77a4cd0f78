#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/startup_sequence.h"

namespace vantrel::login {
class Tload_form;
}
namespace vantrel::answer {
class Texam_form;
class TFUshowtimu;
}  // namespace vantrel::answer

namespace vantrel::app {

// The main bar: a thin always-on-top strip at the top of the screen with the examinee's identity, the
// countdown, the companion client's state and the four buttons. Its creation runs the start-up sequence.
class Tksmainform : public QWidget, public StartupHost {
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

    login::Tload_form* LoginWindow() const { return loadForm_; }

    // The answer window (created by the login) and the operation-question viewer (created at start-up);
    // the bar shows and hides them. Either may be null.
    answer::Texam_form* ExamWindow = nullptr;
    answer::TFUshowtimu* Viewer = nullptr;
    AppContext& Context() { return context_; }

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
    void ShowLoginWindow() override;
    void ClickConsoleButton() override;

    void BitBtn1Click();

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

  private:
    void BuildControls();

    AppContext& context_;
    std::uint64_t handle_ = 0;
    int closeGuard_ = 0;
    bool terminateRequested_ = false;
    login::Tload_form* loadForm_ = nullptr;
    std::function<void()> consoleOpener_;
};

}  // namespace vantrel::app
