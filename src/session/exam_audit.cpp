#include "session/exam_audit.h"

#include <chrono>
#include <exception>

#include "db/exam_files.h"
#include "platform/journal_log_handler.h"
#include "services/audit_trail.h"

namespace vantrel::app {

std::filesystem::path AuditTrailFile(const ExamSession& session) {
    if (session.ExamInfDir.empty()) {
        return {};
    }
    return std::filesystem::path(session.ExamInfDir) / db::AuditTrailName;
}

void Audit(const ExamSession& session, const QLoggingCategory& category, const std::string& event,
           std::vector<AuditValue> values) {
    const AuditEntry entry{AuditTimeText(std::chrono::system_clock::now()), event, std::move(values)};
    platform::SetLoggedTicket(session.ExamineeId);
    std::vector<platform::LogField> fields{{"event", entry.event}};
    std::string text = entry.event;
    for (const AuditValue& value : entry.values) {
        fields.emplace_back(value.name, value.value);
        text += " " + value.name + "=" + value.value;
    }
    const platform::LogFields structured(std::move(fields));
    const std::filesystem::path file = AuditTrailFile(session);
    if (!file.empty()) {
        try {
            AppendAuditLine(file, FormatAuditLine(entry));
        } catch (const std::exception& error) {
            qCWarning(category, "cannot write the audit trail: %s", error.what());
        }
    }
    qCInfo(category).noquote() << QString::fromStdString(text);
}

std::string SignedText(long long value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

}  // namespace vantrel::app
