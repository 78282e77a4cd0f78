#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace vantrel::console {

// The room's live copies of examinees' answers and files, asked of the companion service over its control
// socket (an invigilator's request: the service answers root, its own account and the invigilators' group).
// Each call raises std::runtime_error naming the cause: no service, a listener that is not the companion's
// account, a refusal (with the service's reason) or no answer within the wait.

struct RoomBackup {
    std::string ticket;
    std::int64_t time = 0;  // of its latest file, seconds since 1970
};
std::vector<RoomBackup> ListRoomBackups();

struct RoomBackupFile {
    std::string name;          // "answers.db" or the environment package's name
    std::uint64_t timeNs = 0;  // when the room proved it, nanoseconds since 1970
    platform::UniqueFd file;
};
std::vector<RoomBackupFile> FetchRoomBackup(const std::string& ticket);

}  // namespace vantrel::console
