#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/peer_credentials.h"

namespace vantrel::qorvane {

// Who may give the exam client commands through the companion: root, the companion's own account, and the
// members of the invigilators' group (none when the group does not exist).
struct CommandPolicy {
    uid_t companionUid = 0;
    std::optional<gid_t> invigilatorGroup;

    bool Allows(const platform::PeerCredentials& peer) const;
};

}  // namespace vantrel::qorvane
