/*
 * Allows checks for uid 0, then the companion's uid, then group membership only when a group is
 * set.
 */
#include "command_policy.h"

namespace vantrel::qorvane {

bool CommandPolicy::Allows(const platform::PeerCredentials& peer) const {
    return peer.uid == 0 || peer.uid == companionUid ||
           (invigilatorGroup && platform::PeerInGroup(peer, *invigilatorGroup));
}

}  // namespace vantrel::qorvane
