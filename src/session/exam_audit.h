#pragma once

#include <QLoggingCategory>
#include <filesystem>
#include <string>
#include <vector>

#include "services/audit_line.h"
#include "session/exam_session.h"

namespace vantrel::app {

// The exam's audit trail: the file beside the answer database; empty while the exam drive is unknown.
std::filesystem::path AuditTrailFile(const ExamSession& session);

// Records an event that matters to the exam's outcome: a line of the audit trail (synced before this
// returns) and a message in category with the ticket, the event and its values as structured fields.
// A trail that cannot be written is logged as a warning; the exam goes on.
void Audit(const ExamSession& session, const QLoggingCategory& category, const std::string& event,
           std::vector<AuditValue> values = {});

// The text of a signed change, "+10" or "-5".
std::string SignedText(long long value);

}  // namespace vantrel::app
