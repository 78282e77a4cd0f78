#pragma once

#include <sys/types.h>

#include <string>

#include "platform/window_message.h"
#include "session/exam_session.h"

namespace vantrel::submit {

// Whether a client message that reached the main bar's own window (not the companion service's link) may
// act. The examinee's account reaches that window too, so the companion's commands count there only from
// a trusted account (root, the companion's); anything else is refused and recorded in the audit trail.
bool CommandSenderTrusted(const app::ExamSession& session, const platform::WindowMessage& message,
                          uid_t senderUid, pid_t senderPid);

// Records in the audit trail that a command from the sender was refused, and why.
void RecordRefusedCommand(const app::ExamSession& session, const platform::WindowMessage& message,
                          uid_t senderUid, pid_t senderPid, const std::string& reason);

// "uid 0 (root), process 812": who sent a message, for the audit trail.
std::string DescribeSender(uid_t senderUid, pid_t senderPid);

}  // namespace vantrel::submit
