#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/link_frame.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {

// Connected Unix sockets of packets (SOCK_SEQPACKET) that carry link frames, each optionally with one open
// file descriptor (SCM_RIGHTS). Every socket is non-blocking and closed on exec; sending never raises
// SIGPIPE.

// Listens at path: a socket file left there by an earlier run is replaced. The socket file gets the mode,
// and the group when one is given. Raises PlatformError.
UniqueFd ListenOnLinkSocket(const std::filesystem::path& path, mode_t mode, std::optional<gid_t> group);
// Connects to the socket at path; an invalid descriptor (errno set) when nobody listens there.
UniqueFd ConnectToLinkSocket(const std::filesystem::path& path);
// The next waiting connection; invalid when there is none.
UniqueFd AcceptLinkConnection(int listener);

// Sends one frame, with passedFd when it is not -1; false when the peer is gone or cannot take it now.
bool SendLinkFrame(int socketFd, const LinkFrame& frame, int passedFd = -1);

struct ReceivedLinkFrame {
    enum class Kind {
        Frame,      // frame (and passed, when the sender passed a descriptor)
        Malformed,  // a packet that is not a frame; dropped with any descriptors it carried
        NothingYet,
        Closed,  // the peer has gone
    };
    Kind kind = Kind::NothingYet;
    LinkFrame frame;
    UniqueFd passed;
};
// Takes one packet. Descriptors beyond the first of a packet are closed.
ReceivedLinkFrame ReceiveLinkFrame(int socketFd);

// Waits up to timeoutMs for something to read on the socket; false on time-out.
bool WaitReadable(int socketFd, int timeoutMs);

}  // namespace vantrel::platform
