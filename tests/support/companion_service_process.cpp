/*
 * Runs the real companion service under its own account on folders inside a temporary share. The
 * constructor prepares the folders and their owners, and Start launches "serve" and waits for its
 * ready line. Output accumulates everything printed, so AwaitOutput can search the whole history.
 * Send runs "send" as another user with ClientEnvironment pointing it at this service's socket
 * folder.
 */
#include "support/companion_service_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/wait_for.h"

namespace vantrel::test {

namespace fs = std::filesystem;

CompanionServiceProcess::CompanionServiceProcess(QString program_)
    : program(std::move(program_)), socketDir(share.path() / "run"), collection(share.path() / "answers") {
    ::chmod(share.path().c_str(), 0755);
    fs::create_directories(socketDir);
    fs::create_directories(collection);
    ::chown(socketDir.c_str(), CompanionUid, CompanionUid);
    ::chmod(socketDir.c_str(), 0755);
    ::chown(collection.c_str(), CompanionUid, CompanionUid);
    ::chmod(collection.c_str(), 0700);
}

CompanionServiceProcess::~CompanionServiceProcess() {
    Stop();
}

void CompanionServiceProcess::Start() {
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The user and group list must be set before process.start; the only group is the companion's
    // own id.
    RunAs(process, CompanionUid, {CompanionUid});
    const QStringList arguments = {"serve",
                                   "--config",
                                   "/nonexistent",
                                   "--collect",
                                   QString::fromStdString(collection.string()),
                                   "--socket-dir",
                                   QString::fromStdString(socketDir.string()),
                                   "--poll",
                                   "1",
                                   "--invigilator-group",
                                   QString::number(InvigilatorGid)};
    // extraArguments go last, so they must be set before Start is called.
    process.start(program, arguments + extraArguments);
    process.waitForStarted(5000);
    // Start returns once "serving" appears in the output, or after the default 15000 ms, whichever
    // is first.
    AwaitOutput("serving");
}

void CompanionServiceProcess::Stop() {
    // The state check lets both an explicit Stop and the destructor's call run. terminate is a
    // polite request, and no kill follows the 5000 ms wait.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        process.waitForFinished(5000);
    }
}

std::string CompanionServiceProcess::Output() {
    // readAll drains the process buffer, so the text is kept in output_ and each call returns
    // everything printed so far.
    output_ += process.readAll().toStdString();
    return output_;
}

bool CompanionServiceProcess::AwaitOutput(const std::string& text, int ms) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; }, ms);
}

Finished CompanionServiceProcess::Send(const QStringList& command, uid_t uid,
                                       std::vector<gid_t> groups) const {
    // With no groups given, the uid's own number is used as the single group id.
    if (groups.empty()) {
        groups.push_back(uid);
    }
    return RunProgramAs(program, QStringList{"send"} + command, uid, std::move(groups), ClientEnvironment());
}

QProcessEnvironment CompanionServiceProcess::ClientEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTREL_COMPANION_DIR", QString::fromStdString(socketDir.string()));
    environment.insert("VANTREL_COMPANION_UID", QString::number(CompanionUid));
    return environment;
}

}  // namespace vantrel::test
