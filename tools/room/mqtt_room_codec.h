#pragma once

#include <optional>
#include <string>

#include "room_protocol.h"

namespace vantrel::room {

// The one place that knows how a room lives on the broker: topic names and the JSON of every payload.
//
//   vantrel/ROOM/ws/NAME/status        the workstation's status (JSON, retained)
//   vantrel/ROOM/ws/NAME/online        "1" while its companion is connected, "0" (retained; "0" is its will)
//   vantrel/ROOM/ws/NAME/event         acknowledgements of commands (JSON)
//   vantrel/ROOM/cmd/SENDER/ws/NAME    a command to one workstation (JSON)
//   vantrel/ROOM/cmd/SENDER/room       a command to every workstation of the room (JSON)
//
// The sender is a level of the command's topic, and the broker's ACL lets each invigilator's account publish
// only under its own name: the account a workstation believes is the one the broker checked, never a field
// of the payload. A workstation's account may publish only under its own "ws/NAME".

// A room, workstation or account name: 1 to 64 of A-Z a-z 0-9 "_" "-" ".", so that it is one topic level and
// one line of the broker's files.
bool ValidName(const std::string& name);

class RoomTopics {
  public:
    explicit RoomTopics(std::string room);

    const std::string& Room() const { return room_; }
    std::string Status(const std::string& workstation) const;
    std::string Online(const std::string& workstation) const;
    std::string Event(const std::string& workstation) const;
    std::string CommandTo(const std::string& sender, const std::string& workstation) const;
    std::string CommandToRoom(const std::string& sender) const;

    // Subscriptions: a workstation's commands (to itself and to the room); every workstation's reports.
    std::string CommandsFor(const std::string& workstation) const;
    std::string RoomCommands() const;
    std::string EveryWorkstation() const;

    struct Parsed {
        enum class Kind { Status, Online, Event, Command };
        Kind kind = Kind::Status;
        std::string workstation;  // empty for a command to the room
        std::string sender;       // commands only
    };
    // What a topic of this room is; nothing for any other topic.
    std::optional<Parsed> Parse(const std::string& topic) const;

  private:
    std::string room_;
    std::string prefix_;
};

// Payloads. Decoding takes untrusted bytes: nothing for anything malformed, oversized or out of range.
std::string EncodeStatus(const WorkstationStatus& status);
std::optional<WorkstationStatus> DecodeStatus(const std::string& payload);

// The command's sender does not travel in the payload; the decoder leaves it empty.
std::string EncodeCommand(const RoomCommand& command);
std::optional<RoomCommand> DecodeCommand(const std::string& payload);

std::string EncodeAck(const CommandAck& ack);
std::optional<CommandAck> DecodeAck(const std::string& payload);

std::string EncodeOnline(bool online);
bool DecodeOnline(const std::string& payload);

}  // namespace vantrel::room
