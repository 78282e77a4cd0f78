#pragma once

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/window_message.h"

class QSocketNotifier;

namespace vantrel::platform {

// The exam client's connection to the companion service: a packet socket to the service's link socket,
// believed only when the kernel reports that the process listening there runs as a trusted account (root
// or the companion's). Anything else is refused, logged on standard error and left unconnected.
//
// Each connection has its own window handle, so that a companion that went away and came back is a new
// window. Messages arrive on the Qt event loop. While unconnected, the link looks for the companion every
// interval and reports a connection it makes; it reports a connection that ends.
class CompanionLink : public QObject {
    Q_OBJECT
  public:
    using Receiver = std::function<void(const WindowMessage& message, uid_t sender)>;

    CompanionLink(std::filesystem::path socket, std::vector<uid_t> trusted, QObject* parent = nullptr);
    ~CompanionLink() override;

    // What the link reports: messages of the companion, a connection made by the watch, a connection lost.
    void SetReceivers(Receiver message, std::function<void()> connected, std::function<void()> lost);
    // Looks for the companion every intervalMs while unconnected.
    void Watch(int intervalMs);

    // The current connection's handle, connecting first when there is none; 0 when no trusted companion
    // listens. A connection made here is not reported: the caller knows.
    WindowHandle Connect();
    WindowHandle Current() const { return handle_; }
    // Sends on the connection handle names, with an open file and its name when fd is not -1.
    bool Post(WindowHandle handle, const WindowMessage& message, const std::string& text = {}, int fd = -1);

  private:
    void Look();
    void Receive();
    void Drop();

    std::filesystem::path socket_;
    std::vector<uid_t> trusted_;
    UniqueFd connection_;
    uid_t peer_ = static_cast<uid_t>(-1);
    WindowHandle handle_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QTimer watch_;
    std::optional<uid_t> refusedLast_;
    Receiver onMessage_;
    std::function<void()> onConnected_;
    std::function<void()> onLost_;
};

}  // namespace vantrel::platform
