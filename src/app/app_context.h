#pragma once

#include <filesystem>

#include "app/exam_session.h"
#include "app/session_database.h"

namespace vantrel::platform {
class Clock;
class Dialogs;
class Drives;
class Messenger;
}  // namespace vantrel::platform

namespace vantrel::app {

// What windows and operations are handed instead of reaching for globals: the session, the answer
// database, and the platform services. Each test builds its own.
struct AppContext {
    ExamSession& session;
    SessionDatabase& sessionDb;
    platform::Dialogs& dialogs;
    platform::Clock& clock;
    const platform::Drives& drives;
    platform::Messenger& messenger;
    std::filesystem::path programDir;
};

}  // namespace vantrel::app
