/*
 * Walks every SCM_RIGHTS control message of a received msghdr and takes ownership of each
 * descriptor in it, keeping at most the first.
 */
#include "platform/passed_descriptors.h"

#include <unistd.h>

#include <cstring>

namespace vantrel::platform {

UniqueFd TakePassedDescriptors(msghdr& header, bool keepFirst) {
    UniqueFd first;
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
         control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // cmsg_len covers the header plus the data: CMSG_LEN(0) plus 8 bytes holds two
        // descriptors.
        const std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            // memcpy is used because CMSG_DATA need not be aligned for an int.
            std::memcpy(&fd, CMSG_DATA(control) + i * sizeof(int), sizeof fd);
            if (keepFirst && !first) {
                first = UniqueFd(fd);
            } else {
                ::close(fd);
            }
        }
    }
    return first;
}

}  // namespace vantrel::platform
