// qorvane: the companion network client of the exam client. "serve" gathers answer packages into the
// room's collection folder (a network share mounted on the workstation); "send" gives the exam client a
// command, for invigilators and tests.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/drive_settings.h"
#include "client_room_port.h"
#include "companion_service.h"
#include "platform/drives.h"
#include "platform/local_address.h"
#include "platform/messenger.h"
#include "room_companion.h"
#include "room_simulation.h"

namespace {

using namespace vantrel;

int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  qorvane serve --collect FOLDER [--drive FOLDER] [--poll SECONDS] [--room FILE]\n"
                 "      gathers answer packages into FOLDER; the exam drive defaults to the one the exam\n"
                 "      client in this program folder uses (its path.ini and VANTREL_DRIVES); with --room,\n"
                 "      reports to the room's broker and takes its commands (section [room] of FILE)\n"
                 "  qorvane simulate FOLDER [--first K] [--count N] [--verbose]\n"
                 "      simulated workstations, one per settings file of FOLDER (a room's workstations)\n"
                 "  qorvane send COMMAND [NUMBER]\n"
                 "      quit | extend MINUTES | typing MINUTES | time | submit | login SEAT |\n"
                 "      storage allow|block\n");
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

// The folder given on the command line, or else the exam drive the exam client of this program folder
// finds: the letter of its drive settings "path.ini" (C: when that is not a fixed drive here), standing for
// the folder the environment gives it. Empty when no folder stands for it.
std::filesystem::path ExamDrive(const std::optional<std::string>& given) {
    if (given) {
        return *given;
    }
    app::ExamSession settings;
    app::ReadDriveSettings(settings, QCoreApplication::applicationDirPath().toStdString(),
                           platform::Drives::FromEnvironment());
    return settings.ExamDrive;
}

int Serve(int argc, char** argv) {
    const auto collect = Option(argc, argv, "--collect");
    if (!collect) {
        return Usage();
    }
    const int poll = std::atoi(Option(argc, argv, "--poll").value_or("5").c_str());

    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    const std::filesystem::path drive = ExamDrive(Option(argc, argv, "--drive"));
    if (drive.empty()) {
        std::fprintf(stderr, "qorvane: no folder stands for the exam drive (set VANTREL_DRIVES)\n");
        return 1;
    }
    if (::pipe(pipeToLoop) != 0) {
        std::perror("qorvane: pipe");
        return 1;
    }
    QSocketNotifier stopRequest(pipeToLoop[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    platform::Messenger messenger;
    qorvane::CompanionService service(messenger, drive / "vtqsource", *collect, poll > 0 ? poll : 5);
    std::unique_ptr<qorvane::ClientRoomPort> roomPort;
    std::unique_ptr<qorvane::RoomCompanion> room;
    if (const auto roomFile = Option(argc, argv, "--room")) {
        roomPort =
            std::make_unique<qorvane::ClientRoomPort>([&service](std::uint64_t wParam, std::int64_t lParam) {
                return service.PassToClient(wParam, lParam);
            });
        service.SetObserver(
            [&roomPort](const platform::WindowMessage& message) { roomPort->Observe(message); });
        room = std::make_unique<qorvane::RoomCompanion>(room::ReadBrokerSettings(*roomFile), *roomPort,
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
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[2];
    const std::map<std::string, std::int64_t> withNumber = {{"extend", 12}, {"typing", 14}, {"login", 25}};
    const std::map<std::string, std::int64_t> plain = {{"quit", 10}, {"time", 16}, {"submit", 22}};
    std::int64_t lParam = 0;
    std::int64_t wParam = 0;
    if (const auto it = withNumber.find(command); it != withNumber.end() && argc == 4) {
        char* end = nullptr;
        wParam = std::strtoll(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0') {
            return Usage();
        }
        lParam = it->second;
    } else if (const auto plainIt = plain.find(command); plainIt != plain.end() && argc == 3) {
        lParam = plainIt->second;
    } else if (command == "storage" && argc == 4 &&
               (std::strcmp(argv[3], "allow") == 0 || std::strcmp(argv[3], "block") == 0)) {
        lParam = 26;
        wParam = std::strcmp(argv[3], "allow") == 0 ? 1 : 0;
    } else {
        return Usage();
    }
    platform::Messenger messenger;
    const platform::WindowHandle client = messenger.FindWindow("Tksmainform");
    if (client == 0 ||
        !messenger.PostMessage(client, platform::ClientMessage, static_cast<std::uint64_t>(wParam), lParam)) {
        std::fprintf(stderr, "qorvane: no exam client is running\n");
        return 1;
    }
    std::printf("qorvane: sent %lld %lld\n", static_cast<long long>(lParam), static_cast<long long>(wParam));
    return 0;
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
