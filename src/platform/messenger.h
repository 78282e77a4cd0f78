#pragma once

#include <sys/types.h>

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/remote_window.h"
#include "platform/unique_fd.h"
#include "platform/window_message.h"

class QSocketNotifier;

namespace vantrel::platform {

// Window messages between the programs of one user: each registered window is a Unix datagram socket in
// a private folder (the runtime folder, mode 0700), found by its window class and addressed by its handle.
//
// Files in the folder, per registered window:
//     <handle>.sock                  the socket the window receives on
//     class.<window class>.<handle>  publishes the window under its class; holds the registration time,
//                                    so that the newest window of a class can be told
// A program that dies leaves both behind; FindWindow notices the dead socket and removes them.
//
// Messages arrive on the Qt event loop of the thread that owns the Messenger, one handler call per loop
// iteration, in the order they were sent. A message is dropped unless it comes from a process of the same
// user or of root (checked with the kernel's sender credentials) and has the exact message format; a
// handler that asks is told which of the two sent it. Posting never
// blocks; a receiver that has fallen behind by more than the kernel's datagram queue (usually 10)
// loses the message, and PostMessage says so. Not thread-safe: use it on its own thread only.
class Messenger : public QObject {
    Q_OBJECT

  public:
    // Who sent a message, as the kernel reports it.
    struct Sender {
        uid_t uid = static_cast<uid_t>(-1);
        pid_t pid = 0;
    };
    using Handler = std::function<void(const WindowMessage&)>;
    using SenderHandler = std::function<void(const WindowMessage&, const Sender&)>;
    // Told of a well-formed message that a process of another user sent to a window of the class.
    using RefusalHandler =
        std::function<void(const std::string& windowClass, const WindowMessage&, const Sender&)>;

    // On the user's runtime folder (RuntimeDir). Raises PlatformError as RuntimeDir does.
    explicit Messenger(QObject* parent = nullptr);
    // On the given folder, which is checked and made private like the runtime folder.
    explicit Messenger(std::filesystem::path folder, QObject* parent = nullptr);
    // Unregisters every window of this Messenger.
    ~Messenger() override;

    // Creates a window of the class with a new handle; handler receives its messages. When several live
    // windows have one class, FindWindow names the one registered last. Raises PlatformError when the
    // class name is not a plain file name (empty, "/" or NUL in it, longer than 200 bytes) or the socket
    // cannot be made.
    WindowHandle Register(const std::string& windowClass, Handler handler);
    WindowHandle Register(const std::string& windowClass, SenderHandler handler);
    // Who is told of refused messages (one at a time; empty: nobody). They are dropped all the same.
    void SetRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }
    // Removes the window; later messages to it fail. Unknown handles are ignored. A handler may
    // unregister its own window.
    void Unregister(WindowHandle handle);

    // The handle of the live window of the class registered last, by any Messenger on the folder; 0 when
    // there is none.
    WindowHandle FindWindow(const std::string& windowClass);
    // Sends without waiting; false when the window is gone or cannot take the message now.
    bool PostMessage(WindowHandle handle, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);

    // Windows of the class are found and posted to through remote from now on, not through the folder.
    // remote must outlive this Messenger or be routed away with nullptr.
    void Route(const std::string& windowClass, RemoteWindow* remote);

    const std::filesystem::path& folder() const { return folder_; }

  private:
    RefusalHandler refusalHandler_;
    struct Endpoint {
        std::string windowClass;
        SenderHandler handler;
        UniqueFd socket;
        QSocketNotifier* notifier = nullptr;
    };

    std::filesystem::path SocketPath(WindowHandle handle) const;
    std::filesystem::path MarkerPath(const std::string& windowClass, WindowHandle handle) const;
    bool IsAlive(WindowHandle handle) const;
    void ReceiveOne(WindowHandle handle);

    std::filesystem::path folder_;
    UniqueFd sender_;
    std::map<WindowHandle, Endpoint> endpoints_;
    std::map<std::string, RemoteWindow*> routes_;
};

}  // namespace vantrel::platform
