#pragma once

#include "session/main_bar_host.h"

namespace vantrel::console {

// What the invigilator console asks of the main bar beyond what submissions ask of it.
class ConsoleHost : public app::MainBarHost {
  public:
    // True while the exam clock runs.
    virtual bool ClockRunning() = 0;
    // Starts the exam clock again after a command that stopped it was given up.
    virtual void RestartClock() = 0;
    // Enables the login window's "确定" for a refused login; false when there is no login window.
    virtual bool EnableLoginConfirm() = 0;
    // Completes the login with what the login window holds (its stulogin).
    virtual void CompleteLogin() = 0;
    // Ends the program at once, without the orderly exit's messages.
    virtual void Terminate() = 0;
};

}  // namespace vantrel::console
