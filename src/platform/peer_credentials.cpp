/*
 * Identifies Unix socket peers from kernel-recorded credentials and resolves accounts and groups
 * through the reentrant passwd and group lookups. PeerOf fills PeerCredentials from SO_PEERCRED
 * and SO_PEERGROUPS. PeerInGroup first checks those values and only then asks the account database
 * through AccountGroups. AccountUid and GroupId try a decimal number before a name.
 */
#include "platform/peer_credentials.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace vantrel::platform {
namespace {

// Scratch space for the strings of one passwd or group entry. A lookup that needs more space
// returns an error and is treated as not found.
constexpr std::size_t kBufferSize = 16384;

// Accepts only a whole, non-empty decimal string that fits in Id. The all-ones value (Id)-1 and
// anything above it are refused, so "4294967295" gives nothing for a 32-bit uid_t.
template <typename Id>
std::optional<Id> Number(const std::string& text) {
    unsigned long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        value >= static_cast<unsigned long>(static_cast<Id>(-1))) {
        return std::nullopt;
    }
    return static_cast<Id>(value);
}

// The groups the account database gives the user of uid, its primary group included.
std::vector<gid_t> AccountGroups(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kBufferSize);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return {};
    }
    // Starts with room for 64 groups. When that is too few, getgrouplist returns -1 and stores the
    // needed count in count, so the second call gets a buffer of exactly that size.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
            return {};
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

}  // namespace

// Fails only when SO_PEERCRED fails; the supplementary groups are gathered as well as the kernel
// allows.
std::optional<PeerCredentials> PeerOf(int socketFd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return std::nullopt;
    }
    PeerCredentials peer{credentials.uid, credentials.gid, credentials.pid, {}};
    std::vector<gid_t> groups(64);
    socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    // On ERANGE the kernel reports the needed byte count in bytes, and the retry uses it; if the
    // retry fails, the groups end up empty.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) != 0 && errno == ERANGE) {
        groups.resize(bytes / sizeof(gid_t));
        bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) != 0) {
            bytes = 0;
        }
    }
    // bytes now holds what the kernel filled in, so the vector shrinks to the groups actually
    // returned.
    groups.resize(bytes / sizeof(gid_t));
    peer.groups = std::move(groups);
    return peer;
}

// The recorded groups are checked first; the account database is read only when they do not match.
bool PeerInGroup(const PeerCredentials& peer, gid_t group) {
    if (peer.gid == group || std::ranges::find(peer.groups, group) != peer.groups.end()) {
        return true;
    }
    const std::vector<gid_t> listed = AccountGroups(peer.uid);
    return std::ranges::find(listed, group) != listed.end();
}

// A decimal string is taken as a uid even if an account bears that name; an empty string finds
// nothing.
std::optional<uid_t> AccountUid(const std::string& nameOrNumber) {
    if (const auto number = Number<uid_t>(nameOrNumber)) {
        return number;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kBufferSize);
    if (nameOrNumber.empty() ||
        ::getpwnam_r(nameOrNumber.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return entry.pw_uid;
}

std::optional<gid_t> GroupId(const std::string& nameOrNumber) {
    if (const auto number = Number<gid_t>(nameOrNumber)) {
        return number;
    }
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(kBufferSize);
    if (nameOrNumber.empty() ||
        ::getgrnam_r(nameOrNumber.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return entry.gr_gid;
}

std::string DescribeUser(uid_t uid) {
    std::string text = "uid " + std::to_string(uid);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(kBufferSize);
    // When the lookup fails, only the number is given.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        text += std::string(" (") + entry.pw_name + ")";
    }
    return text;
}

}  // namespace vantrel::platform
