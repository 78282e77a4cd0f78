/*
 * Starts and stops helper programs for tests. Spawn forks and runs a command line, optionally with
 * its standard output sent into a pipe, and EndProcess ends it with SIGTERM and reaps it.
 * ChildProcess ties one such program to an object's lifetime. PrivateBus writes a bus
 * configuration into its temporary folder, starts dbus-daemon through Spawn and reads the address
 * the daemon prints. It then hands out named connections, which the destructor closes before
 * ending the daemon.
 */
#include "support/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vantrel::test {
namespace {

// The pointers in args point into argv's strings, which live until the exec; the final nullptr
// ends the list execvp expects.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    // Only the child gets here; if the exec fails it leaves through _exit with 127, so it never
    // runs on in the test's code.
    if (pid == 0) {
        if (stdoutFd >= 0) {
            ::dup2(stdoutFd, STDOUT_FILENO);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error("cannot start " + argv.front());
    }
    return pid;
}

void EndProcess(pid_t pid) {
    // A pid of 0 or -1 would make kill signal the whole process group or every process, so an
    // unstarted pid of -1 does nothing.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : pid_(Spawn(argv, -1)) {}

ChildProcess::~ChildProcess() {
    EndProcess(pid_);
}

PrivateBus::PrivateBus() {
    const std::string socketDir = (folder_ / "socket").string();
    std::filesystem::create_directory(socketDir);
    const auto config = folder_ / "bus.conf";
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:dir=" +
                  socketDir +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    daemon_ = Spawn(
        {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string(), "--print-address"},
        pipeFds[1]);
    ::close(pipeFds[1]);
    // The parent closed its write end, so read returns 0 if the daemon exits without printing.
    // Reading stops there or at the newline after the address.
    std::string line;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(pipeFds[0]);
    if (line.empty()) {
        EndProcess(daemon_);
        throw std::runtime_error("dbus-daemon did not start");
    }
    address_ = QString::fromStdString(line);
}

PrivateBus::~PrivateBus() {
    // Each named connection is dropped before the daemon ends.
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    EndProcess(daemon_);
}

QDBusConnection PrivateBus::Connect(const QString& name) const {
    connections_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
}

bool PrivateBus::WaitForName(const QString& name) const {
    QDBusConnection bus = Connect(QStringLiteral("name-watch"));
    // 1000 attempts with 10 ms sleeps give about 10 s, plus the time the queries take.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (bus.interface()->isServiceRegistered(name)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace vantrel::test
