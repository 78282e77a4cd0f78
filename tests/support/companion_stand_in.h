#pragma once

// A test's stand-in for the companion service: it listens on the link socket in a folder of its own (the
// client is pointed there for as long as the stand-in lives) and collects what the client tells it. It runs
// as the test's user, root, whom the client trusts.

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/companion_endpoint.h"
#include "platform/link_socket.h"
#include "platform/window_message.h"
#include "support/scoped_env.h"

namespace vantrel::test {

class CompanionStandIn {
  public:
    explicit CompanionStandIn(const std::filesystem::path& folder)
        : listener_(platform::ListenOnLinkSocket(folder / platform::CompanionLinkSocket, 0600, std::nullopt)),
          pointed_("VANTREL_COMPANION_DIR", folder.c_str()) {}

    // Takes the client's connection when it comes and every message waiting on it.
    void Pump() {
        if (!connection_) {
            connection_ = platform::AcceptLinkConnection(listener_.get());
        }
        while (connection_) {
            const platform::ReceivedLinkFrame frame = platform::ReceiveLinkFrame(connection_.get());
            if (frame.kind != platform::ReceivedLinkFrame::Kind::Frame) {
                break;
            }
            received.push_back(frame.frame.message);
        }
    }

    // True once the client has told its storage state, its last word at start-up before the console opens.
    bool ToldStorageState() const {
        for (const platform::WindowMessage& message : received) {
            if (message.lParam == 27) {
                return true;
            }
        }
        return false;
    }

    std::vector<platform::WindowMessage> received;

  private:
    platform::UniqueFd listener_;
    platform::UniqueFd connection_;
    ScopedEnv pointed_;
};

}  // namespace vantrel::test
