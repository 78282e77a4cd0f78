#include "submit/command_sender.h"

#include <iostream>

#include "platform/companion_endpoint.h"
#include "platform/peer_credentials.h"

namespace vantrel::submit {

bool CommandSenderTrusted(const platform::WindowMessage& message, uid_t senderUid, pid_t senderPid) {
    if (platform::IsTrustedCompanion(senderUid)) {
        return true;
    }
    std::cerr << "vantrel: refused companion command " << message.lParam << " (wParam " << message.wParam
              << ") from " << platform::DescribeUser(senderUid) << ", process " << senderPid
              << ": only the companion service gives commands\n";
    return false;
}

}  // namespace vantrel::submit
