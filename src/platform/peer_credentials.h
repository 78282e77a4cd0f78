#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

// Who is at the other end of a connected Unix socket, as the kernel recorded it when the connection was
// made: the process's user, primary group, process id and supplementary groups. Nothing the peer says about
// itself is involved.
struct PeerCredentials {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    pid_t pid = 0;
    std::vector<gid_t> groups;
};

// The peer of a connected Unix socket; nothing when the kernel does not tell.
std::optional<PeerCredentials> PeerOf(int socketFd);

// True when the peer belongs to the group: its primary group, a supplementary group of its process, or a
// group the account database lists for its user (so that an account added to the group counts before it
// logs in again).
bool PeerInGroup(const PeerCredentials& peer, gid_t group);

// The uid of an account / the gid of a group, by name or as a decimal number; nothing when there is none.
std::optional<uid_t> AccountUid(const std::string& nameOrNumber);
std::optional<gid_t> GroupId(const std::string& nameOrNumber);

// "uid 1001 (alice)", or "uid 1001" for a number without an account: for logs.
std::string DescribeUser(uid_t uid);

}  // namespace vantrel::platform
