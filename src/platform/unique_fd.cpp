/*
 * Closes the descriptor held, if any, before taking the given one; the result of close is not
 * checked.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace vantrel::platform {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace vantrel::platform
