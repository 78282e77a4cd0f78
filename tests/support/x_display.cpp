/*
 * Gives tests an X display of their own and a way to watch windows appear on it. XvfbServer starts
 * Xvfb, which picks a free display number and reports it through a pipe; the constructor turns it
 * into a name such as ":99", or leaves the name empty on failure. WindowWatcher connects to a
 * display and subscribes to substructure notifications on its root window. NextMapped turns each
 * map notification into a MappedWindow with its title and process id and keeps it in seen_, while
 * WaitForTitle consumes mapped windows until a title matches.
 */
#include "support/x_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Returns 0 once end has passed, so a late poll returns at once; a negative timeout would make
// poll wait without end.
int MillisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

XvfbServer::XvfbServer() {
    int ready[2];
    if (::pipe(ready) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        // -displayfd: Xvfb picks a free display and writes its number once it takes connections.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // With the parent's write end closed, read returns 0 if Xvfb exits. The loop stops then, at
    // the newline after the number, or when the 30 s run out.
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(30);
    for (char c = 0; pid_ > 0 && number.find('\n') == std::string::npos;) {
        pollfd wait{ready[0], POLLIN, 0};
        if (::poll(&wait, 1, MillisecondsLeft(end)) <= 0 || ::read(ready[0], &c, 1) != 1) {
            break;
        }
        number += c;
    }
    ::close(ready[0]);
    // For the output "99\n" the display becomes ":99"; without a newline, display_ stays empty.
    if (number.find('\n') != std::string::npos) {
        display_ = ":" + number.substr(0, number.find('\n'));
    }
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

WindowWatcher::WindowWatcher(const std::string& display) {
    if (display.empty()) {
        return;
    }
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    // On failure the connection is still released, and the null connection_ makes NextMapped
    // return at once.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen that the display name selected; xcb_connect reported its number.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    // Without a window manager, top-level windows are children of the root: their maps arrive here.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Waiting for the checked request puts the subscription in place before the constructor
    // returns, so no early map is missed.
    xcb_request_check(connection_,
                      xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
}

WindowWatcher::~WindowWatcher() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

std::uint32_t WindowWatcher::Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

std::string WindowWatcher::Property(std::uint32_t window, std::uint32_t property, std::uint32_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

std::optional<MappedWindow> WindowWatcher::NextMapped(std::chrono::milliseconds limit) {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    const auto end = Clock::now() + limit;
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_),
                                                                         &std::free);
        // With no queued event it waits on the connection's socket for the time left. A broken
        // connection or a timeout yields nullopt.
        if (!event) {
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            if (xcb_connection_has_error(connection_) != 0 || ::poll(&wait, 1, MillisecondsLeft(end)) <= 0) {
                return std::nullopt;
            }
            continue;
        }
        // The high bit marks events sent by another client, and masking it treats those like
        // server events. Anything but a map notification is skipped.
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
            continue;
        }
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        MappedWindow window;
        window.at = Clock::now();
        window.id = map->window;
        window.title = Property(map->window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        // Falls back to WM_NAME of any type when the UTF-8 _NET_WM_NAME is not set.
        if (window.title.empty()) {
            window.title = Property(map->window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        }
        const std::string pid = Property(map->window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        // _NET_WM_PID is one 4-byte CARDINAL; any other length leaves pid at its default.
        if (pid.size() == 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, pid.data(), 4);
            window.pid = static_cast<pid_t>(value);
        }
        seen_.push_back(window);
        return window;
    }
}

std::optional<MappedWindow> WindowWatcher::WaitForTitle(const std::string& title,
                                                        std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    // Each call gets only what is left of the overall limit, so windows that do not match cannot
    // stretch the wait past it.
    while (auto window = NextMapped(std::chrono::milliseconds(MillisecondsLeft(end)))) {
        if (window->title.starts_with(title)) {
            // NextMapped just appended the match to seen_; popping it leaves only the windows that
            // did not match.
            seen_.pop_back();
            return window;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::test
