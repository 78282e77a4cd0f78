#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window_message.h"

namespace vantrel::test {

// Uids and gids no account on a test machine has: the examinee, the companion's account, an invigilator.
inline constexpr uid_t ExamineeUid = 47001;
inline constexpr uid_t CompanionUid = 47002;
inline constexpr uid_t InvigilatorUid = 47003;
inline constexpr gid_t InvigilatorGid = 47010;

// Makes the process start as uid with exactly the groups (the first one its primary group) instead of
// the test's root. Call before start.
void RunAs(QProcess& process, uid_t uid, std::vector<gid_t> groups);

// Runs the program as uid with the groups to its end (the event loop running meanwhile); its exit code and
// everything it printed.
struct Finished {
    int exitCode = -1;
    std::string output;
};
Finished RunProgramAs(const QString& program, const QStringList& arguments, uid_t uid,
                      std::vector<gid_t> groups,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Sends one message to a window's socket from a child process running as uid, which the kernel stamps with
// the sender's credentials; false when it could not be sent.
bool SendWindowMessageAs(const std::filesystem::path& windowSocket, uid_t uid,
                         const platform::WindowMessage& message);

}  // namespace vantrel::test
