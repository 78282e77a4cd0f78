/*
 * Helpers that run code under another, unprivileged account from a test running as root. A
 * QProcess child drops to a given uid and groups just before its program starts, a whole program
 * run yields its exit code and merged output, and a datagram is sent from a forked child that has
 * taken on a uid, so the receiving socket sees that sender.
 */
#include "support/other_user.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/unique_fd.h"
#include "support/wait_for.h"

namespace vantrel::test {

void RunAs(QProcess& process, uid_t uid, std::vector<gid_t> groups) {
    // The modifier runs in the child before the program starts, and the lambda holds its own copy
    // of groups. setgroups and setgid must come before setuid, because once the uid is no longer
    // root neither can change. With no groups the gid takes the uid's number, so ExamineeUid alone
    // gives gid 47001.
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
    // An abnormal exit, such as a crash or a kill, reports -1 because its exit code means nothing.
    // The output holds standard output and error together because of MergedChannels.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

bool SendWindowMessageAs(const std::filesystem::path& windowSocket, uid_t uid,
                         const platform::WindowMessage& message) {
    const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most one byte less than sun_path is copied, so the path always
    // ends in a terminator; a longer path is cut short.
    std::strncpy(address.sun_path, windowSocket.c_str(), sizeof address.sun_path - 1);
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    const platform::WindowMessageBytes bytes = platform::EncodeWindowMessage(message);
    // The socket is made and connected before the fork, and only the child changes its uid. This
    // leaves the test process root, since dropping the uid cannot be undone.
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The short-circuiting && means nothing is sent unless every drop succeeded. Any failure,
        // or a send shorter than the message, exits with 1.
        const bool sent =
            ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 &&
            ::send(fd.get(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
        ::_exit(sent ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // True only when the child ended normally with 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel::test
