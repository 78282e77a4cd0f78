// qorvane: the companion network client of the exam client. "serve" is the companion service (a system
// service under its own account): it gathers the answer packages the exam client hands over into the
// room's collection folder and passes invigilators' commands on. "send" is how an invigilator gives the
// exam client a command.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_room_port.h"
#include "commands.h"
#include "companion_service.h"
#include "platform/companion_endpoint.h"
#include "platform/link_socket.h"
#include "platform/local_address.h"
#include "room_companion.h"
#include "room_simulation.h"
#include "services/ini_file.h"

namespace {

using namespace vantrel;

constexpr const char* kDefaultConfig = "/etc/vantrel/companion.conf";
constexpr int kAnswerWaitMs = 10000;

int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  qorvane serve [--config FILE] [--collect FOLDER] [--socket-dir FOLDER] [--poll SECONDS]\n"
                 "                [--invigilator-group GROUP] [--exam-group GROUP] [--room FILE]\n"
                 "      the companion service: gathers answer packages into the collection folder (collect=\n"
                 "      in section [companion] of FILE, default %s) and listens in %s; reports to the\n"
                 "      room's broker and takes its commands when section [room] of FILE (or of the --room\n"
                 "      FILE) names one\n"
                 "  qorvane simulate FOLDER [--first K] [--count N] [--verbose]\n"
                 "      simulated workstations, one per settings file of FOLDER (a room's workstations)\n"
                 "  qorvane send COMMAND [NUMBER]\n"
                 "      quit | extend MINUTES | typing MINUTES | time | submit | login SEAT |\n"
                 "      storage allow|block   (root and members of vantrel-invigilator)\n",
                 kDefaultConfig, platform::DefaultCompanionDir);
    return 2;
}

int pipeToLoop[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeToLoop[1], &byte, 1);
}

std::optional<std::string> Option(int argc, char** argv, const char* name) {
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

// The socket folder must be ours and writable by nobody else, so that nobody can put a socket of theirs
// where the exam client looks for ours.
bool SocketDirSafe(const std::filesystem::path& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "qorvane: the socket folder %s does not exist\n", dir.c_str());
        return false;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        std::fprintf(stderr,
                     "qorvane: the socket folder %s must belong to this account and be writable by "
                     "nobody else\n",
                     dir.c_str());
        return false;
    }
    return true;
}

std::optional<gid_t> NamedGroup(const std::string& group) {
    const std::optional<gid_t> gid = platform::GroupId(group);
    if (!gid) {
        std::printf("qorvane: there is no group %s\n", group.c_str());
    }
    return gid;
}

int Serve(int argc, char** argv) {
    const std::filesystem::path config = Option(argc, argv, "--config").value_or(kDefaultConfig);
    const IniFile settingsFile = IniFile::Load(config);
    qorvane::ServiceSettings settings;
    settings.collectionFolder =
        Option(argc, argv, "--collect").value_or(settingsFile.ReadString("companion", "collect", ""));
    if (settings.collectionFolder.empty()) {
        std::fprintf(stderr, "qorvane: no collection folder (--collect, or collect= in %s)\n",
                     config.c_str());
        return Usage();
    }
    settings.socketDir = Option(argc, argv, "--socket-dir").value_or(platform::DefaultCompanionDir);
    const int poll = std::atoi(Option(argc, argv, "--poll").value_or("5").c_str());
    settings.pollSeconds = poll > 0 ? poll : 5;
    settings.policy.companionUid = ::geteuid();
    settings.policy.invigilatorGroup =
        NamedGroup(Option(argc, argv, "--invigilator-group").value_or("vantrel-invigilator"));
    settings.examGroup = NamedGroup(Option(argc, argv, "--exam-group").value_or("vantrel-exam"));
    if (!SocketDirSafe(settings.socketDir)) {
        return 1;
    }

    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    if (::pipe(pipeToLoop) != 0) {
        std::perror("qorvane: pipe");
        return 1;
    }
    QSocketNotifier stopRequest(pipeToLoop[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    qorvane::CompanionService service(std::move(settings));
    // The room: its broker, from the settings file's section [room].
    const std::filesystem::path roomFile = Option(argc, argv, "--room").value_or(config.string());
    std::unique_ptr<qorvane::ClientRoomPort> roomPort;
    std::unique_ptr<qorvane::RoomCompanion> room;
    if (room::HasRoomSettings(roomFile)) {
        roomPort =
            std::make_unique<qorvane::ClientRoomPort>([&service](std::uint64_t wParam, std::int64_t lParam) {
                return service.PassToClient(wParam, lParam);
            });
        service.SetObserver(
            [&roomPort](const platform::WindowMessage& message) { roomPort->Observe(message); });
        room = std::make_unique<qorvane::RoomCompanion>(room::ReadBrokerSettings(roomFile), *roomPort,
                                                        platform::FirstIPv4Address(),
                                                        [](const std::string& line) {
                                                            std::printf("qorvane: %s\n", line.c_str());
                                                            std::fflush(stdout);
                                                        });
    }
    service.Start();
    if (room) {
        room->Start();
    }
    const int result = QCoreApplication::exec();
    service.Stop();
    std::printf("qorvane: stopped\n");
    return result;
}

int Send(int argc, char** argv) {
    const std::optional<platform::WindowMessage> command =
        qorvane::ParseCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (!command) {
        return Usage();
    }
    const std::filesystem::path socket = platform::CompanionSocketDir() / platform::CompanionControlSocket;
    const platform::UniqueFd connection = platform::ConnectToLinkSocket(socket);
    if (!connection) {
        std::fprintf(stderr, "qorvane: the companion service is not running (nothing listens at %s)\n",
                     socket.c_str());
        return 1;
    }
    if (!platform::SendLinkFrame(connection.get(), {*command, {}})) {
        std::fprintf(stderr, "qorvane: the companion service did not take the command\n");
        return 1;
    }
    platform::ReceivedLinkFrame answer;
    while (answer.kind == platform::ReceivedLinkFrame::Kind::NothingYet &&
           platform::WaitReadable(connection.get(), kAnswerWaitMs)) {
        answer = platform::ReceiveLinkFrame(connection.get());
    }
    if (answer.kind != platform::ReceivedLinkFrame::Kind::Frame) {
        std::fprintf(stderr, "qorvane: the companion service did not answer\n");
        return 1;
    }
    const bool accepted = answer.frame.message.wParam == 0;
    std::fprintf(accepted ? stdout : stderr, "qorvane: %s\n", answer.frame.text.c_str());
    return accepted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    try {
        if (std::strcmp(argv[1], "serve") == 0) {
            return Serve(argc, argv);
        }
        if (std::strcmp(argv[1], "send") == 0) {
            return Send(argc, argv);
        }
        if (std::strcmp(argv[1], "simulate") == 0) {
            return qorvane::Simulate(argc, argv);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qorvane: %s\n", error.what());
        return 1;
    }
    return Usage();
}
