/*
 * Decides whether a client message that arrived at the bar's own window came from a trusted
 * account. When it did not, the refusal goes to the audit trail, naming the sender by account and
 * process.
 */
#include "submit/command_sender.h"

#include "platform/companion_endpoint.h"
#include "platform/log_categories.h"
#include "platform/peer_credentials.h"
#include "session/exam_audit.h"

namespace vantrel::submit {

std::string DescribeSender(uid_t senderUid, pid_t senderPid) {
    return platform::DescribeUser(senderUid) + ", process " + std::to_string(senderPid);
}

bool CommandSenderTrusted(const app::ExamSession& session, const platform::WindowMessage& message,
                          uid_t senderUid, pid_t senderPid) {
    // Trust rests on the account alone; the process id is only recorded.
    if (platform::IsTrustedCompanion(senderUid)) {
        return true;
    }
    RecordRefusedCommand(session, message, senderUid, senderPid, "only the companion service gives commands");
    return false;
}

void RecordRefusedCommand(const app::ExamSession& session, const platform::WindowMessage& message,
                          uid_t senderUid, pid_t senderPid, const std::string& reason) {
    // Uses the same entry name and fields as refusals over the link, so both kinds of refusal
    // share one shape.
    app::Audit(session, platform::lcCompanion(), "companion.refused",
               {{"command", std::to_string(message.lParam)},
                {"argument", std::to_string(static_cast<std::int64_t>(message.wParam))},
                {"reason", reason},
                {"sender", DescribeSender(senderUid, senderPid)}});
}

}  // namespace vantrel::submit
