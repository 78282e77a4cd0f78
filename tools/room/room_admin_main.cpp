// vantrel-room-admin: sets a room's broker up. "init ROOM" writes the broker's configuration, the room's
// certificate authority, one account per workstation and per invigilator and the ACL, and says which file
// goes where.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <QCoreApplication>

#include "room_setup.h"

namespace {

// Exit status 2 marks a malformed command line; main returns it directly.
int Usage() {
    std::fprintf(
        stderr,
        "usage:\n"
        "  vantrel-room-admin init ROOM --out FOLDER [--workstations COUNT|NAME,NAME...]\n"
        "                     [--invigilators NAME,NAME...] [--broker HOST] [--listen ADDRESS]\n"
        "                     [--port PORT] [--ca-path FILE] [--plain]\n"
        "      writes the room's broker set-up into FOLDER: 40 workstations ws01...ws40 and one\n"
        "      invigilator \"invigilator\" unless told; the broker is reached at HOST (default\n"
        "      127.0.0.1), listens on ADDRESS (default 0.0.0.0) and PORT (8883, 1883 with --plain).\n"
        "      --ca-path: where the accounts' files say the CA is (default /etc/vantrel/room-ca.crt).\n"
        "      --plain: TCP without TLS, for demonstrations and tests only.\n");
    return 2;
}

// The scan starts at argv[3], past the program, "init" and ROOM, and returns the word after the
// first match. A name given as the last argument has no value and counts as absent, so "--out" at
// the end leads to Usage.
std::optional<std::string> Option(int argc, char** argv, const char* name) {
    for (int i = 3; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

// The scan also starts at argv[3] and looks for the exact word anywhere after it.
bool Flag(int argc, char** argv, const char* name) {
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

void PrintCopies(const vantrel::room::RoomPlan& plan, const std::string& out) {
    std::printf("The room %s is written to %s.\n\n", plan.room.c_str(), out.c_str());
    std::printf(
        "On the broker's machine (Debian package mosquitto):\n"
        "  copy %s to /etc/mosquitto/conf.d/ with passwd, acl%s (keep the paths of\n"
        "  mosquitto.conf or edit them), readable by the account mosquitto; systemctl restart mosquitto\n\n",
        (out + "/mosquitto.conf").c_str(), plan.plain ? "" : ", ca.crt, server.crt, server.key");
    std::printf(
        "On each workstation NAME (%zu of them):\n"
        "  append %s/workstations/NAME.conf to /etc/vantrel/companion.conf (mode 0640, group\n"
        "  vantrel-companion)%s\n\n",
        plan.workstations.size(), out.c_str(),
        plan.plain ? "" : (std::string("; copy ") + out + "/ca.crt to /etc/vantrel/room-ca.crt").c_str());
    std::printf(
        "On each invigilator's PC (account NAME):\n"
        "  copy %s/invigilators/NAME.conf to ~/.config/vantrel/room.conf (mode 0600)%s;\n"
        "  start vantrel-room\n\n"
        "Keep ca.key away from every workstation: it makes certificates the room trusts.\n",
        out.c_str(), plan.plain ? "" : " and ca.crt to /etc/vantrel/room-ca.crt");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Fewer than three arguments means ROOM is missing.
    if (argc < 3 || std::strcmp(argv[1], "init") != 0) {
        return Usage();
    }
    const auto out = Option(argc, argv, "--out");
    if (!out) {
        return Usage();
    }
    try {
        vantrel::room::RoomPlan plan;
        plan.room = argv[2];
        plan.plain = Flag(argc, argv, "--plain");
        // The defaults give ws01 to ws40 and a single invigilator named "invigilator". The "inv"
        // prefix only applies when a count is given: "--invigilators 3" gives inv01, inv02 and
        // inv03.
        plan.workstations =
            vantrel::room::ParseNames(Option(argc, argv, "--workstations").value_or("40"), "ws");
        plan.invigilators =
            vantrel::room::ParseNames(Option(argc, argv, "--invigilators").value_or("invigilator"), "inv");
        // Falling back to the plan's own member keeps RoomPlan's defaults in one place.
        plan.brokerHost = Option(argc, argv, "--broker").value_or(plan.brokerHost);
        plan.listenAddress = Option(argc, argv, "--listen").value_or(plan.listenAddress);
        plan.caPathOnClients = Option(argc, argv, "--ca-path").value_or(plan.caPathOnClients);
        // The default port depends on plain, which is why --plain is read first. std::stoi throws
        // for a non-number, and the catch below turns that into exit status 1.
        plan.port = std::stoi(Option(argc, argv, "--port").value_or(plan.plain ? "1883" : "8883"));
        vantrel::room::WriteRoom(plan, *out);
        PrintCopies(plan, *out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantrel-room-admin: %s\n", error.what());
        return 1;
    }
    return 0;
}
