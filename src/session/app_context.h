#pragma once

#include <filesystem>
#include <functional>

#include "session/exam_session.h"
#include "session/session_database.h"

namespace vantrel::platform {
class Clock;
class Dialogs;
class Drives;
class Messenger;
}  // namespace vantrel::platform

namespace vantrel::app {

class MainBarHost;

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
    // Which processes the client may end when it closes office programs before the examinee folder
    // changes; empty: any process of the listed programs. Tests limit it to processes of their own.
    std::function<bool(int pid)> mayEndProcess = {};
    // The main bar while it exists (it enters itself); null in tests and tools without one.
    MainBarHost* mainBar = nullptr;
};

}  // namespace vantrel::app
