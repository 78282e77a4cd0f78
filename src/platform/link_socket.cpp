/*
 * Creates, connects and accepts Unix packet sockets and moves one link frame per packet across
 * them, with an optional descriptor in the ancillary data. A server calls ListenOnLinkSocket once,
 * then AcceptLinkConnection for each waiting client; a client calls ConnectToLinkSocket. Both then
 * use SendLinkFrame, WaitReadable and ReceiveLinkFrame on their connected descriptor; since every
 * socket is non-blocking, a reader waits with WaitReadable and treats NothingYet as no data yet.
 */
#include "platform/link_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/passed_descriptors.h"
#include "platform/platform_error.h"

namespace vantrel::platform {
namespace {

// Control room for this many descriptors: a packet carrying up to eight arrives without
// MSG_CTRUNC, while one carrying more is marked truncated and ends up Malformed.
constexpr std::size_t kMostDescriptors = 8;

// Copies the path with its terminating NUL; a path as long as sun_path or longer is refused rather
// than cut.
bool AddressOf(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

UniqueFd PacketSocket() {
    // SOCK_SEQPACKET keeps packet boundaries, so one recvmsg returns exactly one frame.
    return UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

}  // namespace

UniqueFd ListenOnLinkSocket(const std::filesystem::path& path, mode_t mode, std::optional<gid_t> group) {
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        throw PlatformError("the socket path " + path.string() + " is too long");
    }
    UniqueFd listener = PacketSocket();
    if (!listener) {
        throw PlatformError(ErrorText("cannot create a socket", errno));
    }
    // lstat does not follow links and only a socket is unlinked, so a regular file or link at path
    // makes bind fail instead of being deleted.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::unlink(path.c_str());
    }
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw PlatformError(ErrorText("cannot create the socket " + path.string(), errno));
    }
    // A uid of -1 leaves the owner unchanged and sets the group only; on failure the socket file
    // is removed so none is left with the wrong group or mode.
    if ((group && ::chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0) ||
        ::chmod(path.c_str(), mode) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw PlatformError(ErrorText("cannot set the owner or mode of the socket " + path.string(), error));
    }
    // Up to 16 connections may wait for accept before further connects are refused.
    if (::listen(listener.get(), 16) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw PlatformError(ErrorText("cannot listen on the socket " + path.string(), error));
    }
    return listener;
}

UniqueFd ConnectToLinkSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        // Set by hand because no system call failed, so callers can read errno as the header
        // promises.
        errno = ENAMETOOLONG;
        return {};
    }
    UniqueFd socket = PacketSocket();
    // On a non-blocking socket connect fails with EAGAIN when the listener's queue is full; that
    // is treated like any other failure.
    if (socket && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return socket;
}

UniqueFd AcceptLinkConnection(int listener) {
    // The accepted socket gets its own flags here, since it does not take O_NONBLOCK from the
    // listener.
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

bool SendLinkFrame(int socketFd, const LinkFrame& frame, int passedFd) {
    const std::vector<std::byte> bytes = EncodeLinkFrame(frame);
    // sendmsg only reads through this pointer; the const_cast merely suits iovec's field type.
    iovec part{const_cast<std::byte*>(bytes.data()), bytes.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Aligned for cmsghdr as CMSG_FIRSTHDR needs, and attached only when a descriptor is passed.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (passedFd >= 0) {
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &passedFd, sizeof passedFd);
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE, and MSG_DONTWAIT makes a
        // full send buffer fail with EAGAIN; both end in false.
        sent = ::sendmsg(socketFd, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A packet socket sends all or nothing, so comparing with the frame's size tells success; a
    // text over MaxLinkFrameText has already raised from EncodeLinkFrame before anything was sent.
    return sent == static_cast<ssize_t>(bytes.size());
}

ReceivedLinkFrame ReceiveLinkFrame(int socketFd) {
    // One byte more than the largest frame: a packet exactly this long is rejected by
    // DecodeLinkFrame, and a longer one sets MSG_TRUNC.
    std::array<std::byte, MaxLinkFrameSize + 1> buffer{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(kMostDescriptors * sizeof(int))> control{};
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    ssize_t size = 0;
    do {
        // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive.
        size = ::recvmsg(socketFd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (size < 0 && errno == EINTR);
    ReceivedLinkFrame received;
    if (size < 0) {
        // Any error other than no data, such as ECONNRESET, is reported as Closed.
        received.kind = errno == EAGAIN || errno == EWOULDBLOCK ? ReceivedLinkFrame::Kind::NothingYet
                                                                : ReceivedLinkFrame::Kind::Closed;
        return received;
    }
    // Zero bytes with no control data is the end of the stream; a zero-byte packet carrying a
    // descriptor goes on and becomes Malformed, being shorter than a message.
    if (size == 0 && header.msg_controllen == 0) {
        received.kind = ReceivedLinkFrame::Kind::Closed;
        return received;
    }
    const bool whole = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    const std::optional<LinkFrame> frame =
        whole ? DecodeLinkFrame(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(size)))
              : std::nullopt;
    // Runs for malformed packets too, told by the second argument whether a frame was decoded, so
    // a malformed packet's descriptors are dropped as ReceivedLinkFrame describes.
    received.passed = TakePassedDescriptors(header, frame.has_value());
    if (!frame) {
        received.kind = ReceivedLinkFrame::Kind::Malformed;
        return received;
    }
    received.kind = ReceivedLinkFrame::Kind::Frame;
    received.frame = *frame;
    return received;
}

// A negative timeout waits without limit and 0 returns at once; an interrupted poll starts over
// with the full timeout, and a hang-up also counts as readable, so the next ReceiveLinkFrame
// reports Closed.
bool WaitReadable(int socketFd, int timeoutMs) {
    pollfd wanted{socketFd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wanted, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace vantrel::platform
