#include "support/other_user.h"

#include <grp.h>
#include <unistd.h>

#include "support/wait_for.h"

namespace vantrel::test {

void RunAs(QProcess& process, uid_t uid, std::vector<gid_t> groups) {
    process.setChildProcessModifier([uid, groups] {
        // Only async-signal-safe calls here; a child that cannot drop its rights must not run as root.
        if (::setgroups(groups.size(), groups.data()) != 0 ||
            ::setgid(groups.empty() ? uid : groups[0]) != 0 || ::setuid(uid) != 0) {
            ::_exit(126);
        }
    });
}

Finished RunProgramAs(const QString& program, const QStringList& arguments, uid_t uid,
                      std::vector<gid_t> groups, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    RunAs(process, uid, std::move(groups));
    process.start(program, arguments);
    // The event loop runs meanwhile, so that this process can answer what the program asks of it.
    process.waitForStarted(5000);
    WaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

}  // namespace vantrel::test
