#pragma once

#include <string>

#include "answer/answer_host.h"

namespace vantrel::login {

// The main bar as the login window reaches it: what the answer window asks of it, and what a completed
// or refused login changes on it.
class LoginHost : public answer::AnswerHost {
  public:
    // Takes the answer window the login opened; the bar shows and hides it from now on.
    virtual void SetAnswerWindow(answer::Texam_form* window) = 0;
    // The examinee's identity on the bar.
    virtual void SetIdentityText(const std::string& text) = 0;
    // The exam is under way: the clock runs and the bar offers "交卷" and "隐藏". The caller sets the
    // clock's base (StartTick, ClockCheckpoint) first.
    virtual void EnterExamState() = 0;
    // Opens the invigilator console as the bar's "监考" does.
    virtual void ClickConsoleButton() = 0;
};

}  // namespace vantrel::login
