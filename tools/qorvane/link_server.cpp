/*
 * Runs a Unix link socket server on the Qt event loop. A notifier on the listening descriptor runs
 * Accept, which keeps a connection only when the peer's credentials can be read. Accept gives it
 * an id and a read notifier that runs Receive. Receive hands each complete frame, with any
 * descriptor it carried, to the frame handler, and closes the connection once the peer has gone.
 * The handlers are optional: any that is empty is skipped.
 */
#include "link_server.h"

#include <unistd.h>

namespace vantrel::qorvane {

LinkServer::LinkServer(const std::filesystem::path& socket, mode_t mode, std::optional<gid_t> group)
    : path_(socket), listener_(platform::ListenOnLinkSocket(socket, mode, group)) {
    // The listener becomes readable when a connection is waiting, so each activation accepts at
    // most one.
    acceptNotifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &LinkServer::Accept);
}

// Removes the socket file so the path does not keep a socket nobody listens on; a failure is
// ignored.
LinkServer::~LinkServer() {
    ::unlink(path_.c_str());
}

void LinkServer::SetHandlers(Handler opened, FrameHandler frame, Handler closed) {
    onOpened_ = std::move(opened);
    onFrame_ = std::move(frame);
    onClosed_ = std::move(closed);
}

void LinkServer::Accept() {
    platform::UniqueFd socket = platform::AcceptLinkConnection(listener_.get());
    if (!socket) {
        return;
    }
    const std::optional<platform::PeerCredentials> peer = platform::PeerOf(socket.get());
    // The limit is checked only after the peer is known, so a 17th connection is accepted and then
    // dropped at once.
    if (!peer || connections_.size() >= MaxConnections) {
        return;  // closed
    }
    // Ids start at 1 and only grow, so an id is never reused while this server lives.
    const ConnectionId id = next_++;
    auto notifier = std::make_unique<QSocketNotifier>(socket.get(), QSocketNotifier::Read);
    // The lambda captures the id, not the map entry, so Receive looks it up again and does nothing
    // for a connection already closed.
    connect(notifier.get(), &QSocketNotifier::activated, this, [this, id] { Receive(id); });
    connections_.emplace(id, Connection{std::move(socket), *peer, std::move(notifier)});
    if (onOpened_) {
        onOpened_(id);
    }
}

void LinkServer::Receive(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    platform::ReceivedLinkFrame received = platform::ReceiveLinkFrame(found->second.socket.get());
    switch (received.kind) {
        case platform::ReceivedLinkFrame::Kind::Frame:
            if (onFrame_) {
                // The handler takes ownership of the passed descriptor; if it does not keep it,
                // the descriptor closes when the handler returns.
                onFrame_(id, received.frame, std::move(received.passed));
            }
            return;
        case platform::ReceivedLinkFrame::Kind::Closed:
            Close(id);
            return;
        // Any other kind leaves the connection open and waits for the next activation.
        default:
            return;
    }
}

// Returns false for an unknown id as well as for a failed send; a passedFd of -1 sends no
// descriptor.
bool LinkServer::Send(ConnectionId id, const platform::LinkFrame& frame, int passedFd) {
    const auto found = connections_.find(id);
    return found != connections_.end() &&
           platform::SendLinkFrame(found->second.socket.get(), frame, passedFd);
}

void LinkServer::Close(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    // Its notifier may be the one whose signal runs now.
    found->second.notifier->setEnabled(false);
    // setEnabled stops further activations, and deleteLater frees the notifier only once control
    // is back in the event loop.
    found->second.notifier.release()->deleteLater();
    // Erasing the entry closes the socket through its UniqueFd.
    connections_.erase(found);
    // The handler runs after the erase, so Peer(id) already returns nullptr inside it.
    if (onClosed_) {
        onClosed_(id);
    }
}

// The ids come out in ascending order because connections_ is a std::map.
std::vector<LinkServer::ConnectionId> LinkServer::Connections() const {
    std::vector<ConnectionId> ids;
    for (const auto& [id, connection] : connections_) {
        ids.push_back(id);
    }
    return ids;
}

const platform::PeerCredentials* LinkServer::Peer(ConnectionId id) const {
    const auto found = connections_.find(id);
    return found != connections_.end() ? &found->second.peer : nullptr;
}

}  // namespace vantrel::qorvane
