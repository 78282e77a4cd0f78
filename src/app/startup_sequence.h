#pragma once

#include <cstdint>
#include <string>

#include "session/app_context.h"

namespace vantrel::app {

// What the start-up sequence asks of the main bar and the application around it.
class StartupHost {
  public:
    virtual ~StartupHost() = default;
    virtual void DisableClock() = 0;
    virtual void ArmCloseGuard() = 0;
    virtual void PlaceAtTopCentre() = 0;
    virtual void SetIdentityText(const std::string& text) = 0;
    // The handle other programs reply to.
    virtual std::uint64_t BarHandle() = 0;
    virtual void ProcessPendingEvents() = 0;
    // The orderly exit (notifies the companion client, then ends the application).
    virtual void closeapp() = 0;
    // Ends the application without the orderly exit (fatal start-up errors).
    virtual void Terminate() = 0;
    virtual void ShowLoginWindow() = 0;
    virtual void ClickConsoleButton() = 0;
};

enum class StartupOutcome {
    Terminated,    // a fatal error before the answer database was open
    Closed,        // closeapp was called
    LoginShown,    // the login window is up
    ConsoleOpened  // the login window is up and the invigilator console was opened for an unfinished examinee
};

inline constexpr const char* ClientWindowClass = "Tqorvane";
inline constexpr const char* TextCipherKeyValue = "Dorvek mz3851";

// Shown when the client cannot start for a reason of the system (the instance lock or the message
// endpoint refused, a folder that cannot be examined); the cause follows on a second line.
inline constexpr const char* StartupFailedText = "考试系统启动失败";

// The start-up sequence of the main bar's creation: lays out the exam folders, unpacks the paper,
// reads the configuration, opens the answer database and resumes its session, then shows the login. A
// failure the sequence has no message of its own for is shown with StartupFailedText and ends the
// client (Terminated).
StartupOutcome RunStartupSequence(AppContext& context, StartupHost& host);

}  // namespace vantrel::app
