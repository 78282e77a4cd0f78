#pragma once

#include <sys/socket.h>

#include "platform/unique_fd.h"

namespace vantrel::platform {

// Takes the open files a received message passed along (SCM_RIGHTS) out of its control data: the first one
// is returned when keepFirst, every other one is closed, so that no sender can fill this process's table of
// open files.
UniqueFd TakePassedDescriptors(msghdr& header, bool keepFirst);

}  // namespace vantrel::platform
