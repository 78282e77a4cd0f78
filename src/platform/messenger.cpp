/*
 * Implements window messages over Unix datagram sockets in one folder. Register binds a socket
 * under a random handle, then publishes a marker that names its class and holds a registration
 * stamp. FindWindow scans the markers, removes those whose socket refuses connections, and picks
 * the newest stamp. PostMessage sends one fixed-size datagram from the shared sender_ socket. Each
 * endpoint's notifier calls ReceiveOne, which checks the sender's credentials and the message
 * shape before it calls a handler. Routed classes bypass the folder.
 */
#include "platform/messenger.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <system_error>

#include "platform/passed_descriptors.h"
#include "platform/platform_error.h"
#include "platform/runtime_dir.h"

namespace vantrel::platform {
namespace {

constexpr std::string_view MarkerPrefix = "class.";
constexpr std::size_t MaxClassNameSize = 200;

std::optional<sockaddr_un> AddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // sun_path needs room for the terminating NUL, so a path of exactly its size is refused. The
    // copy includes that NUL.
    if (text.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

const sockaddr* AsSockaddr(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

UniqueFd DatagramSocket() {
    return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// Random, non-zero and below 2^62, so that it survives any signed or unsigned 64-bit argument.
WindowHandle NewHandle() {
    std::random_device random;
    WindowHandle handle = 0;
    while (handle == 0) {
        // Two 32-bit draws make 64 bits, and the shift by 2 keeps the result below 2^62. Zero is
        // drawn again, because 0 means "no window" in FindWindow, PostMessage and ParseHandle.
        handle = ((static_cast<std::uint64_t>(random()) << 32) | random()) >> 2;
    }
    return handle;
}

void ValidateClassName(const std::string& windowClass) {
    // The name becomes part of a file name, so a slash or NUL would change or cut it. With the
    // prefix and the handle added, 200 bytes stays under the usual 255-byte name limit.
    if (windowClass.empty() || windowClass.size() > MaxClassNameSize ||
        windowClass.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        throw PlatformError("invalid window class name \"" + windowClass + "\"");
    }
}

std::optional<WindowHandle> ParseHandle(std::string_view text) {
    WindowHandle handle = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), handle);
    // The whole suffix must be digits that make a non-zero value. So class.x.12abc, or a handle of
    // 0, is not taken as a window.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || handle == 0) {
        return std::nullopt;
    }
    return handle;
}

// The sender as the kernel reports it, if it does.
std::optional<Messenger::Sender> SenderOf(msghdr& header) {
    std::optional<Messenger::Sender> sender;
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
         control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET) {
            continue;
        }
        // Credentials arrive only because Register sets SO_PASSCRED on the receiving socket. The
        // length check guards the copy out of a short control message.
        if (control->cmsg_type == SCM_CREDENTIALS && control->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(control), sizeof credentials);
            sender = Messenger::Sender{credentials.uid, credentials.pid};
        }
    }
    return sender;
}

// Registration order across processes: nanoseconds of the real-time clock, strictly increasing within
// this process. (File times are too coarse: registrations a millisecond apart would tie.)
std::uint64_t NextRegistrationStamp() {
    static std::atomic<std::uint64_t> last{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t stamp =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
    std::uint64_t previous = last.load();
    std::uint64_t next = 0;
    do {
        // If the clock reads at or below the last stamp handed out, the stamp is last+1: with last
        // 500 and clock 500, the result is 501. The compare-exchange retries if another thread
        // moved last in the meantime.
        next = stamp > previous ? stamp : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

// The marker holds the registration stamp; it is written beside and renamed, so that readers never see it
// half written.
bool WriteMarker(const std::filesystem::path& folder, const std::filesystem::path& marker,
                 WindowHandle handle) {
    // The temporary name carries the handle, so registrations in the same folder do not share it.
    const std::filesystem::path temporary = folder / (".marker." + std::to_string(handle));
    const std::string stamp = std::to_string(NextRegistrationStamp());
    const UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        return false;
    }
    const bool written = ::write(fd.get(), stamp.data(), stamp.size()) == static_cast<ssize_t>(stamp.size());
    if (!written || ::rename(temporary.c_str(), marker.c_str()) != 0) {
        // errno is saved across unlink, so the caller reports the write or rename failure and not
        // the cleanup.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

// The stamp of a marker; 0 when it cannot be read.
std::uint64_t ReadMarker(const std::filesystem::path& marker) {
    const UniqueFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    std::array<char, 32> text{};
    const ssize_t size = fd ? ::read(fd.get(), text.data(), text.size()) : -1;
    std::uint64_t stamp = 0;
    if (size > 0) {
        // from_chars leaves stamp at 0 when there are no digits, so an empty or non-numeric marker
        // ranks as oldest. A value such as 123abc reads as 123.
        std::from_chars(text.data(), text.data() + size, stamp);
    }
    return stamp;
}

}  // namespace

Messenger::Messenger(QObject* parent) : Messenger(RuntimeDir(), parent) {}

Messenger::Messenger(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(EnsurePrivateDir(folder)), sender_(DatagramSocket()) {
    if (!sender_) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot create a message socket", error));
    }
}

Messenger::~Messenger() {
    // Unregister erases the entry, so taking begin() each time drains the map without holding an
    // iterator that is no longer valid.
    while (!endpoints_.empty()) {
        Unregister(endpoints_.begin()->first);
    }
}

std::filesystem::path Messenger::SocketPath(WindowHandle handle) const {
    return folder_ / (std::to_string(handle) + ".sock");
}

std::filesystem::path Messenger::MarkerPath(const std::string& windowClass, WindowHandle handle) const {
    return folder_ / (std::string(MarkerPrefix) + windowClass + "." + std::to_string(handle));
}

WindowHandle Messenger::Register(const std::string& windowClass, Handler handler) {
    return Register(windowClass, [handler = std::move(handler)](const WindowMessage& message, const Sender&) {
        handler(message);
    });
}

WindowHandle Messenger::Register(const std::string& windowClass, SenderHandler handler) {
    ValidateClassName(windowClass);
    Endpoint endpoint{windowClass, std::move(handler), DatagramSocket(), nullptr};
    if (!endpoint.socket) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot create a message socket", error));
    }
    const int on = 1;
    // Without SO_PASSCRED the kernel attaches no credentials, and ReceiveOne would drop every
    // message as having no sender.
    if (::setsockopt(endpoint.socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        const int error = errno;
        throw PlatformError(ErrorText("cannot ask for sender credentials", error));
    }
    WindowHandle handle = 0;
    // EADDRINUSE means a socket file of that name already exists, so another handle is drawn, up
    // to 12 binds in all. Any other bind error throws at once.
    for (int attempt = 0; handle == 0; ++attempt) {
        const WindowHandle candidate = NewHandle();
        const std::optional<sockaddr_un> address = AddressOf(SocketPath(candidate));
        if (!address) {
            throw PlatformError("the message folder " + folder_.string() +
                                " has too long a path for a socket");
        }
        if (::bind(endpoint.socket.get(), AsSockaddr(*address), sizeof *address) == 0) {
            handle = candidate;
        } else if (const int error = errno; error != EADDRINUSE || attempt > 10) {
            throw PlatformError(ErrorText("cannot create the message socket in " + folder_.string(), error));
        }
    }
    // The marker is written only after bind succeeds, so a marker always points at a socket that
    // was bound. On failure, the socket file is removed again.
    if (!WriteMarker(folder_, MarkerPath(windowClass, handle), handle)) {
        const int error = errno;
        ::unlink(SocketPath(handle).c_str());
        throw PlatformError(ErrorText("cannot publish the window class " + windowClass, error));
    }
    // The lambda captures the handle, not the endpoint, because the endpoint moves into the map
    // and may be erased before the signal fires. ReceiveOne then finds nothing and returns.
    endpoint.notifier = new QSocketNotifier(endpoint.socket.get(), QSocketNotifier::Read, this);
    connect(endpoint.notifier, &QSocketNotifier::activated, this, [this, handle] { ReceiveOne(handle); });
    endpoints_.emplace(handle, std::move(endpoint));
    return handle;
}

void Messenger::Unregister(WindowHandle handle) {
    const auto found = endpoints_.find(handle);
    if (found == endpoints_.end()) {
        return;
    }
    Endpoint& endpoint = found->second;
    // The marker goes first, so that nobody finds a window that is about to disappear.
    ::unlink(MarkerPath(endpoint.windowClass, handle).c_str());
    ::unlink(SocketPath(handle).c_str());
    // The handler that unregisters may run inside the notifier's own signal: delete it later.
    endpoint.notifier->setEnabled(false);
    endpoint.notifier->deleteLater();
    endpoints_.erase(found);
}

bool Messenger::IsAlive(WindowHandle handle) const {
    const std::optional<sockaddr_un> address = AddressOf(SocketPath(handle));
    const UniqueFd probe = DatagramSocket();
    // Connecting to a datagram socket path succeeds only while some process still holds the bound
    // socket. A file left by a program that has ended refuses the connection, and this is how
    // FindWindow tells stale windows apart.
    return address && probe && ::connect(probe.get(), AsSockaddr(*address), sizeof *address) == 0;
}

// Routing replaces any earlier remote for the class. nullptr removes the route, so the class is
// looked up in the folder again.
void Messenger::Route(const std::string& windowClass, RemoteWindow* remote) {
    if (remote != nullptr) {
        routes_[windowClass] = remote;
    } else {
        routes_.erase(windowClass);
    }
}

WindowHandle Messenger::FindWindow(const std::string& windowClass) {
    if (const auto route = routes_.find(windowClass); route != routes_.end()) {
        return route->second->Find();
    }
    if (windowClass.empty() || windowClass.find('/') != std::string::npos) {
        return 0;
    }
    const std::string prefix = std::string(MarkerPrefix) + windowClass + ".";
    WindowHandle newest = 0;
    std::uint64_t newestStamp = 0;
    std::error_code error;
    // If the folder cannot be opened, the iterator is already at its end, and the result is 0
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().native();
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::optional<WindowHandle> handle = ParseHandle(std::string_view(name).substr(prefix.size()));
        if (!handle) {
            continue;
        }
        if (!IsAlive(*handle)) {
            // Left behind by a program that ended without unregistering; the handle is never used again.
            ::unlink(SocketPath(*handle).c_str());
            ::unlink(entry.path().c_str());
            continue;
        }
        const std::uint64_t stamp = ReadMarker(entry.path());
        // newest == 0 lets the first live window win even if its stamp reads 0. Later windows need
        // a strictly larger stamp, so a tie keeps the one met first.
        if (newest == 0 || stamp > newestStamp) {
            newest = *handle;
            newestStamp = stamp;
        }
    }
    return newest;
}

bool Messenger::PostMessage(WindowHandle handle, std::uint32_t msg, std::uint64_t wParam,
                            std::int64_t lParam) {
    if (handle == 0) {
        return false;
    }
    for (const auto& [windowClass, remote] : routes_) {
        if (remote->Owns(handle)) {
            return remote->Post(handle, {msg, wParam, lParam});
        }
    }
    const std::optional<sockaddr_un> address = AddressOf(SocketPath(handle));
    if (!address) {
        return false;
    }
    const WindowMessageBytes bytes = EncodeWindowMessage({msg, wParam, lParam});
    ssize_t sent = 0;
    do {
        // MSG_DONTWAIT makes a full receive queue fail instead of blocking, and MSG_NOSIGNAL
        // avoids SIGPIPE. Only EINTR is retried.
        sent = ::sendto(sender_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                        AsSockaddr(*address), sizeof *address);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

void Messenger::ReceiveOne(WindowHandle handle) {
    const auto found = endpoints_.find(handle);
    if (found == endpoints_.end()) {
        return;
    }
    const int fd = found->second.socket.get();
    // The loop only moves past datagrams that are dropped or interrupted. The first message handed
    // to a handler, or to the refusal handler, ends the call.
    for (;;) {
        // One byte more than a message, so that a longer datagram shows as one.
        std::array<std::byte, WindowMessageSize + 1> buffer{};
        // Room for one credentials message and up to four passed descriptors. More than that sets
        // MSG_CTRUNC, and the datagram is then dropped.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(4 * sizeof(int))> control{};
        iovec part{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        const ssize_t size = ::recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nothing more queued
        }
        TakePassedDescriptors(header, false);  // a window takes no open files
        const std::optional<Sender> sender = SenderOf(header);
        // Drops a datagram that has no credentials, has truncated data or control, or has another
        // length. The extra buffer byte makes an oversized datagram read as WindowMessageSize + 1.
        if (!sender || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
            static_cast<std::size_t>(size) != WindowMessageSize) {
            continue;
        }
        const std::optional<WindowMessage> message =
            DecodeWindowMessage(std::span<const std::byte>(buffer.data(), WindowMessageSize));
        if (!message) {
            continue;
        }
        // Only processes of our user or of root reach a window.
        if (sender->uid != ::getuid() && sender->uid != 0) {
            if (refusalHandler_) {
                // Copied first, so a handler that calls SetRefusalHandler does not destroy the
                // function it is running in.
                const RefusalHandler refused = refusalHandler_;
                refused(found->second.windowClass, *message, *sender);
                return;  // the handler may have changed the windows; queued messages wake the notifier again
            }
            continue;
        }
        // The handler may unregister the window or delete this Messenger: nothing here is touched after it.
        // Further queued messages wake the notifier again on the next loop iteration.
        const SenderHandler handler = found->second.handler;
        handler(*message, *sender);
        return;
    }
}

}  // namespace vantrel::platform
