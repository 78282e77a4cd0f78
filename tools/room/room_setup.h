#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::room {

// What "vantrel-room-admin init" makes for one room.
struct RoomPlan {
    std::string room;
    std::vector<std::string> workstations;
    std::vector<std::string> invigilators;
    // The address workstations and invigilators reach the broker at (also named in its certificate), and the
    // address and port it listens on.
    std::string brokerHost = "127.0.0.1";
    std::string listenAddress = "0.0.0.0";
    int port = 8883;
    // Plain TCP without TLS: demonstrations and tests only.
    bool plain = false;
    // Where workstations and invigilators keep the room's certificate authority (ca= of their files).
    std::string caPathOnClients = "/etc/vantrel/room-ca.crt";
};

// "40" gives ws01 ... ws40; "a,b,c" gives those names. Raises std::invalid_argument for a bad name.
std::vector<std::string> ParseNames(const std::string& text, const std::string& prefix);

// Writes the room into folder (made when missing; files already there are replaced):
//   mosquitto.conf, passwd (mosquitto_passwd format), acl, and with TLS ca.crt, ca.key, server.crt,
//   server.key; workstations/NAME.conf (the workstation's /etc/vantrel/companion.conf section [room], with
//   ca.crt), invigilators/NAME.conf (the invigilator's room.conf).
// Secret files get mode 0600. Raises std::runtime_error (a bad plan, openssl or mosquitto_passwd failing).
void WriteRoom(const RoomPlan& plan, const std::filesystem::path& folder);

// The ACL of the room: each workstation publishes only its own reports and reads only commands to itself
// and to the room; each invigilator reads every report and publishes commands under its own name.
std::string RoomAcl(const RoomPlan& plan);

}  // namespace vantrel::room
