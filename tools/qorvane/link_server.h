#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/link_socket.h"
#include "platform/peer_credentials.h"
#include "platform/unique_fd.h"

namespace vantrel::qorvane {

// Accepts connections on a link socket and hands every frame that arrives (with the descriptor it
// carried) to a handler, on the Qt event loop. Connections are numbered; at most MaxConnections are open
// at once (a further one is closed at once).
class LinkServer : public QObject {
    Q_OBJECT
  public:
    using ConnectionId = std::uint64_t;
    using FrameHandler =
        std::function<void(ConnectionId, const platform::LinkFrame&, platform::UniqueFd passed)>;
    using Handler = std::function<void(ConnectionId)>;

    static constexpr std::size_t MaxConnections = 16;

    // Listens at socket with the mode and group (raises PlatformError).
    LinkServer(const std::filesystem::path& socket, mode_t mode, std::optional<gid_t> group);
    ~LinkServer() override;

    void SetHandlers(Handler opened, FrameHandler frame, Handler closed);
    bool Send(ConnectionId id, const platform::LinkFrame& frame, int passedFd = -1);
    void Close(ConnectionId id);
    std::vector<ConnectionId> Connections() const;
    const platform::PeerCredentials* Peer(ConnectionId id) const;

  private:
    struct Connection {
        platform::UniqueFd socket;
        platform::PeerCredentials peer;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void Accept();
    void Receive(ConnectionId id);

    std::filesystem::path path_;
    platform::UniqueFd listener_;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    std::map<ConnectionId, Connection> connections_;
    ConnectionId next_ = 1;
    Handler onOpened_;
    FrameHandler onFrame_;
    Handler onClosed_;
};

}  // namespace vantrel::qorvane
