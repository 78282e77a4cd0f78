#pragma once

#include <cstdint>

namespace vantrel::console {

// What the invigilator console asks of the main bar.
class ConsoleHost {
  public:
    // Stops the exam clock; true when it was running.
    virtual bool StopExamClock() = 0;
    // Starts the exam clock again after a command that stopped it was given up.
    virtual void RestartExamClock() = 0;
    // Takes the answer window out of the examinee's reach (hidden and disabled).
    virtual void CloseAnswerWindow() = 0;
    // Enables the login window's "确定" for a refused login; false when there is no login window.
    virtual bool EnableLoginConfirm() = 0;
    // Completes the login with what the login window holds (its stulogin).
    virtual void CompleteLogin() = 0;
    // The orderly exit, and the plain end of the program.
    virtual void closeapp() = 0;
    virtual void Terminate() = 0;
    // The main bar's handle for messages to the companion client.
    virtual std::uint64_t BarHandle() = 0;
    // Lets the user interface repaint during a long operation.
    virtual void ProcessPendingEvents() = 0;

  protected:
    ~ConsoleHost() = default;
};

}  // namespace vantrel::console
