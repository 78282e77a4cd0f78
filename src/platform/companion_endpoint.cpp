/*
 * Works out the folder holding the companion's sockets and the user ids whose listening process is
 * believed.
 */
#include "platform/companion_endpoint.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/peer_credentials.h"

namespace vantrel::platform {

std::filesystem::path CompanionSocketDir() {
    const char* dir = std::getenv("VANTREL_COMPANION_DIR");
    // Only an absolute value is taken; an empty or relative value falls back to
    // DefaultCompanionDir.
    return dir != nullptr && dir[0] == '/' ? std::filesystem::path(dir)
                                           : std::filesystem::path(DefaultCompanionDir);
}

std::vector<uid_t> TrustedCompanionUids() {
    // Root is always trusted and comes first.
    std::vector<uid_t> trusted{0};
    if (const auto account = AccountUid(CompanionAccount)) {
        // The variable is read only when the account lookup finds nothing.
        trusted.push_back(*account);
    } else if (const char* standIn = std::getenv("VANTREL_COMPANION_UID"); standIn != nullptr) {
        // Only a number: a name would be looked up in the very database that has no companion account.
        if (const auto uid = AccountUid(standIn);
            uid && std::string(standIn).find_first_not_of("0123456789") == std::string::npos) {
            trusted.push_back(*uid);
        }
    }
    return trusted;
}

bool IsTrustedCompanion(uid_t uid) {
    // The list is rebuilt on each call, so an account created after start-up is recognised.
    const std::vector<uid_t> trusted = TrustedCompanionUids();
    return std::ranges::find(trusted, uid) != trusted.end();
}

}  // namespace vantrel::platform
