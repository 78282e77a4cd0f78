#pragma once

#include <filesystem>
#include <string>

namespace vantrel::room {

// How a companion or a room window reaches the room's broker, from section [room] of its settings file
// (the companion's /etc/vantrel/companion.conf, the invigilator's room.conf):
//   room=R101  broker=10.1.0.2  port=8883  ca=/etc/vantrel/room-ca.crt  account=ws01  password=...
//   seat=12    the workstation's seat (workstations only)
//   plain=1    plain TCP without TLS (demonstrations and tests only; ca is then not needed)
struct BrokerSettings {
    std::string room;
    std::string host = "127.0.0.1";
    int port = 8883;
    std::filesystem::path caFile;
    bool plain = false;
    std::string account;
    std::string password;
    // The workstation's seat in the room (workstations only; may be empty).
    std::string seat;
};

// The settings of the file; raises std::runtime_error naming what is missing or wrong. A file without a
// [room] section gives nothing (the companion then runs without a room).
bool HasRoomSettings(const std::filesystem::path& file);
BrokerSettings ReadBrokerSettings(const std::filesystem::path& file);

}  // namespace vantrel::room
