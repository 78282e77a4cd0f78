// qorvane: the companion network client of the exam client. "serve" is the companion service (a system
// service under its own account): it gathers the answer packages the exam client hands over into the
// room's collection folder and passes invigilators' commands on. "send" is how an invigilator gives the
// exam client a command.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "client_room_port.h"
#include "command_line.h"
#include "companion_service.h"
#include "platform/companion_endpoint.h"
#include "platform/link_socket.h"
#include "platform/local_address.h"
#include "room_companion.h"
#include "room_simulation.h"
#include "services/ini_file.h"

namespace {

using namespace vantrel;

// Each wait for readability is bounded by this, and a wait that times out ends Send's read loop.
constexpr int kAnswerWaitMs = 10000;
// The exit status of a command line that is refused.
constexpr int kUsageError = 2;

// The pipe through which the signal handler wakes the event loop: [0] is watched by a notifier,
// [1] is written by OnSignal.
int pipeToLoop[2] = {-1, -1};

// Only write() is called here, since it may be used inside a signal handler; the byte itself
// carries no meaning.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeToLoop[1], &byte, 1);
}

// The socket folder must be ours and writable by nobody else, so that nobody can put a socket of theirs
// where the exam client looks for ours.
bool SocketDirSafe(const std::filesystem::path& dir) {
    struct stat info {};
    // lstat makes a symbolic link in place of the folder fail this check too.
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "qorvane: the socket folder %s does not exist\n", dir.c_str());
        return false;
    }
    // 022 is the group and other write bits: mode 0755 passes, 0775 or 0757 fails.
    if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        std::fprintf(stderr,
                     "qorvane: the socket folder %s must belong to this account and be writable by "
                     "nobody else\n",
                     dir.c_str());
        return false;
    }
    return true;
}

// A group that does not exist only prints a note; the caller goes on with no group set.
std::optional<gid_t> NamedGroup(const std::string& group) {
    const std::optional<gid_t> gid = platform::GroupId(group);
    if (!gid) {
        std::printf("qorvane: there is no group %s\n", group.c_str());
    }
    return gid;
}

int Serve(const qorvane::ServeOptions& options, char** argv) {
    const IniFile settingsFile = IniFile::Load(options.config);
    qorvane::ServiceSettings settings;
    // --collect wins over collect= from the settings file; an empty result from both is a usage
    // error.
    settings.collectionFolder = options.collect.value_or(settingsFile.ReadString("companion", "collect", ""));
    if (settings.collectionFolder.empty()) {
        std::fprintf(stderr, "qorvane: no collection folder (--collect, or collect= in %s)\n",
                     options.config.c_str());
        return kUsageError;
    }
    settings.socketDir = options.socketDir;
    settings.pollSeconds = options.pollSeconds;
    // The service's policy compares peers against the account this process runs as.
    settings.policy.companionUid = ::geteuid();
    settings.policy.invigilatorGroup = NamedGroup(options.invigilatorGroup);
    settings.examGroup = NamedGroup(options.examGroup);
    if (!SocketDirSafe(settings.socketDir)) {
        return 1;
    }

    // Qt sees only the program name, so Qt's own options cannot come from the command line; qtArgc
    // must outlive application, which takes it by reference.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    // The pipe is made before the handlers are installed, so a signal never writes to descriptor
    // -1.
    if (::pipe(pipeToLoop) != 0) {
        std::perror("qorvane: pipe");
        return 1;
    }
    // A signal's byte makes this notifier fire, and quit makes exec return so that Stop runs.
    QSocketNotifier stopRequest(pipeToLoop[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    qorvane::CompanionService service(std::move(settings));
    // The room: its broker, from the settings file's section [room].
    const std::filesystem::path roomFile = options.room.value_or(options.config);
    // roomPort is declared before room, so room is destroyed first; room is built from *roomPort.
    std::unique_ptr<qorvane::ClientRoomPort> roomPort;
    std::unique_ptr<qorvane::RoomCompanion> room;
    // Without room settings the service runs alone; roomFile defaults to the settings file itself.
    if (room::HasRoomSettings(roomFile)) {
        roomPort = std::make_unique<qorvane::ClientRoomPort>(
            [&service](std::uint64_t wParam, std::int64_t lParam) {
                return service.PassToClient(wParam, lParam);
            },
            [&service](const std::string& ticket) { return service.LiveCopyHealthOf(ticket); });
        // The observer lambda holds a reference to the roomPort variable, so messages reach
        // whatever roomPort holds when they arrive.
        service.SetObserver([&roomPort](const platform::WindowMessage& message, const std::string& text) {
            roomPort->Observe(message, text);
        });
        // The log callback flushes stdout so each line appears at once even when output goes to a
        // pipe or a journal.
        room = std::make_unique<qorvane::RoomCompanion>(room::ReadBrokerSettings(roomFile), *roomPort,
                                                        platform::FirstIPv4Address(),
                                                        [](const std::string& line) {
                                                            std::printf("qorvane: %s\n", line.c_str());
                                                            std::fflush(stdout);
                                                        });
    }
    // The service starts before the room link, so the room's first status report can already query
    // it.
    service.Start();
    if (room) {
        room->Start();
    }
    // Runs until a SIGTERM or SIGINT byte reaches stopRequest.
    const int result = QCoreApplication::exec();
    service.Stop();
    std::printf("qorvane: stopped\n");
    return result;
}

int Send(const platform::WindowMessage& command, const std::string& text) {
    // Send finds the service through the fixed companion socket path, not through the service's
    // options.
    const std::filesystem::path socket = platform::CompanionSocketDir() / platform::CompanionControlSocket;
    const platform::UniqueFd connection = platform::ConnectToLinkSocket(socket);
    if (!connection) {
        std::fprintf(stderr, "qorvane: the companion service is not running (nothing listens at %s)\n",
                     socket.c_str());
        return 1;
    }
    if (!platform::SendLinkFrame(connection.get(), {command, text})) {
        std::fprintf(stderr, "qorvane: the companion service did not take the command\n");
        return 1;
    }
    platform::ReceivedLinkFrame answer;
    // The loop goes on while the frame is incomplete and more data arrives in time; a wait that
    // times out leaves the kind at NothingYet.
    while (answer.kind == platform::ReceivedLinkFrame::Kind::NothingYet &&
           platform::WaitReadable(connection.get(), kAnswerWaitMs)) {
        answer = platform::ReceiveLinkFrame(connection.get());
    }
    // A timeout, a closed connection or any other kind all count as no answer and give exit status
    // 1.
    if (answer.kind != platform::ReceivedLinkFrame::Kind::Frame) {
        std::fprintf(stderr, "qorvane: the companion service did not answer\n");
        return 1;
    }
    // The answer's wParam of 0 means accepted; its text goes to stdout then, and to stderr with
    // exit status 1 otherwise.
    const bool accepted = answer.frame.message.wParam == 0;
    std::fprintf(accepted ? stdout : stderr, "qorvane: %s\n", answer.frame.text.c_str());
    return accepted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    // The arguments are converted from the local 8-bit encoding, argv[0] included.
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const qorvane::CommandLine line = qorvane::ReadCommandLine(arguments);
    // Exceptions from any action, such as a settings file that cannot be loaded, become a message
    // and exit status 1.
    try {
        switch (line.action) {
            case qorvane::CommandLine::Action::ShowHelp:
                std::fputs(line.text.c_str(), stdout);
                return 0;
            case qorvane::CommandLine::Action::Refuse:
                std::fputs(line.text.c_str(), stderr);
                return kUsageError;
            case qorvane::CommandLine::Action::Serve:
                return Serve(line.serve, argv);
            case qorvane::CommandLine::Action::Send:
                return Send(line.command, line.commandText);
            case qorvane::CommandLine::Action::Simulate:
                return qorvane::Simulate(line.simulate, argv);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qorvane: %s\n", error.what());
        return 1;
    }
    // Reached only for an action value that none of the cases names.
    return 1;
}
