#pragma once

#include <QProcess>
#include <filesystem>
#include <string>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace vantrel::test {

// The real companion service ("qorvane serve") as a room runs it, under an account of its own
// (CompanionUid): its socket folder and the collection folder belong to that account, the collection
// folder with mode 0700. Invigilators are the members of InvigilatorGid. Stopped when destroyed.
class CompanionServiceProcess {
  public:
    explicit CompanionServiceProcess(QString program);
    ~CompanionServiceProcess();

    void Start();
    void Stop();
    // Everything the service printed so far.
    std::string Output();
    // Waits until the service has printed text; false after ms.
    bool AwaitOutput(const std::string& text, int ms = 15000);

    // "qorvane send <command>" as uid with the groups.
    Finished Send(const QStringList& command, uid_t uid, std::vector<gid_t> groups = {}) const;
    // The environment that points clients and "qorvane send" at this service and trusts its account.
    QProcessEnvironment ClientEnvironment() const;

    QString program;
    // Given to "qorvane serve" after the others (a room's settings: "--room", FILE).
    QStringList extraArguments;
    TempDir share;
    std::filesystem::path socketDir;
    std::filesystem::path collection;
    QProcess process;

  private:
    std::string output_;
};

}  // namespace vantrel::test
