#pragma once

#include <sys/types.h>

#include "platform/window_message.h"

namespace vantrel::submit {

// Whether a client message that reached the main bar's own window (not the companion service's link) may
// act. The examinee's account reaches that window too, so the companion's commands count there only from
// a trusted account (root, the companion's); anything else is refused and logged on standard error.
bool CommandSenderTrusted(const platform::WindowMessage& message, uid_t senderUid, pid_t senderPid);

}  // namespace vantrel::submit
