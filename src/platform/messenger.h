#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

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
// user (checked with the kernel's sender credentials) and has the exact message format. Posting never
// blocks; a receiver that has fallen behind by more than the kernel's datagram queue (usually 10)
// loses the message, and PostMessage says so. Not thread-safe: use it on its own thread only.
class Messenger : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(const WindowMessage&)>;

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
    // Removes the window; later messages to it fail. Unknown handles are ignored. A handler may
    // unregister its own window.
    void Unregister(WindowHandle handle);

    // The handle of the live window of the class registered last, by any Messenger on the folder; 0 when
    // there is none.
    WindowHandle FindWindow(const std::string& windowClass);
    // Sends without waiting; false when the window is gone or cannot take the message now.
    bool PostMessage(WindowHandle handle, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);

    const std::filesystem::path& folder() const { return folder_; }

  private:
    struct Endpoint {
        std::string windowClass;
        Handler handler;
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
};

}  // namespace vantrel::platform
