#pragma once

#include "platform/window_message.h"

namespace vantrel::platform {

// A window of another program that is not reached through the Messenger's folder but over a connection of
// its own (the companion service, which runs under another account). The Messenger finds and posts to it
// under its window class like any other window.
class RemoteWindow {
  public:
    virtual ~RemoteWindow() = default;
    // The window's handle now; 0 when it cannot be reached.
    virtual WindowHandle Find() = 0;
    virtual bool Owns(WindowHandle handle) const = 0;
    // Sends without waiting; false when the window is gone or cannot take the message now.
    virtual bool Post(WindowHandle handle, const WindowMessage& message) = 0;

  protected:
    RemoteWindow() = default;
    RemoteWindow(const RemoteWindow&) = default;
    RemoteWindow& operator=(const RemoteWindow&) = default;
};

}  // namespace vantrel::platform
