#pragma once

#include <functional>
#include <string>

#include "app/startup_sequence.h"

class QWidget;

namespace vantrel::platform {
class Dialogs;
}

namespace vantrel::app {

inline constexpr const char* AlreadyRunningText = "考试系统已运行";

// Runs the client in a running QApplication: one instance per user, the splash while the start-up sequence
// runs, the long-lived windows, then the event loop. A second copy shows AlreadyRunningText and returns 0;
// any failure before the event loop is shown (StartupFailedText and the cause) and returns 1, never an
// abort. dialogsParent, when given, receives the main bar as the parent of later message boxes.
int RunClient(platform::Dialogs& dialogs, const std::function<void(QWidget*)>& dialogsParent = {});

}  // namespace vantrel::app
