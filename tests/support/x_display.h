#pragma once

// An X server of a test's own (Xvfb) and a watcher of the windows that programs map on it: what a user sees
// appear on the screen, read from outside the program that shows it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vantrel::test {

class XvfbServer {
  public:
    // Starts Xvfb on a free display and waits until it takes connections; display() stays empty when Xvfb is
    // missing or did not start.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

struct MappedWindow {
    std::uint32_t id = 0;
    std::string title;  // _NET_WM_NAME, else WM_NAME
    pid_t pid = 0;      // _NET_WM_PID, 0 when the window names none
    std::chrono::steady_clock::time_point at;
};

// Listens for top-level windows being mapped from its construction on, so that it is made before the
// program it watches is started.
class WindowWatcher {
  public:
    explicit WindowWatcher(const std::string& display);
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // The next top-level window mapped within limit.
    std::optional<MappedWindow> NextMapped(std::chrono::milliseconds limit);
    // The first window whose title begins with title mapped within limit (Qt adds " — " and the program's
    // name to the titles it gives the X server); the windows mapped before it stay in seen().
    std::optional<MappedWindow> WaitForTitle(const std::string& title, std::chrono::milliseconds limit);

    const std::vector<MappedWindow>& seen() const { return seen_; }
    void ClearSeen() { seen_.clear(); }

  private:
    std::string Property(std::uint32_t window, std::uint32_t property, std::uint32_t type);
    std::uint32_t Atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::vector<MappedWindow> seen_;
};

}  // namespace vantrel::test
