#pragma once

#include <cstdint>

class QWidget;

namespace vantrel::answer {

class Texam_form;
class TFUshowtimu;

// The main bar as the answer window and the operation-question viewer reach it: the exam windows it shows
// and hides, its "隐藏"/"显示" button, its own window and the orderly exit.
class AnswerHost {
  public:
    virtual ~AnswerHost() = default;

    // The answer window (once the login created it) and the operation-question viewer; either may be null.
    virtual Texam_form* AnswerWindow() = 0;
    virtual TFUshowtimu* OperationViewer() = 0;
    // The hint window the bar hides together with the exam windows; null when none is open.
    virtual QWidget* OpenHint() = 0;
    virtual void SetOpenHint(QWidget* hint) = 0;
    // The "隐藏"/"显示" button: it offers "隐藏" while an exam window is shown, "显示" otherwise.
    virtual void SetExamWindowsShown(bool shown) = 0;
    // Shows the bar again when it is minimised.
    virtual void RestoreBar() = 0;
    // The handle other programs reply to.
    virtual std::uint64_t BarHandle() = 0;
    // The orderly exit: tells the companion client and ends the application.
    virtual void closeapp() = 0;

  protected:
    AnswerHost() = default;
    AnswerHost(const AnswerHost&) = default;
    AnswerHost& operator=(const AnswerHost&) = default;
};

}  // namespace vantrel::answer
