/*
 * Audit puts each value on one line, stamps the entry with the current time and appends it to the
 * trail file when the exam drive is known. It then logs the same event and values to the category,
 * tagged with the stored examinee's ticket. AuditTrailFile supplies the path, and OneLine keeps
 * every entry to a single trail line.
 */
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

namespace {

// A value as one line without blanks around it: line breaks inside become blanks.
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    // Blank-only or empty input gives an empty string; "\tA B\r\n" becomes " A B  " and then "A
    // B".
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

void Audit(const ExamSession& session, const QLoggingCategory& category, const std::string& event,
           std::vector<AuditValue> values) {
    for (AuditValue& value : values) {
        value.value = OneLine(value.value);
    }
    const AuditEntry entry{AuditTimeText(std::chrono::system_clock::now()), event, std::move(values)};
    // The ticket is set before anything is logged, so both the warning and the info message below
    // carry it.
    platform::SetLoggedTicket(session.ExamineeId);
    std::vector<platform::LogField> fields{{"event", entry.event}};
    std::string text = entry.event;
    for (const AuditValue& value : entry.values) {
        fields.emplace_back(value.name, value.value);
        text += " " + value.name + "=" + value.value;
    }
    // This stays in scope until the function returns, so it spans the qCInfo message at the end.
    const platform::LogFields structured(std::move(fields));
    const std::filesystem::path file = AuditTrailFile(session);
    if (!file.empty()) {
        // A trail that cannot be written costs only a warning; the info message below is still
        // logged.
        try {
            AppendAuditLine(file, FormatAuditLine(entry));
        } catch (const std::exception& error) {
            qCWarning(category, "cannot write the audit trail: %s", error.what());
        }
    }
    qCInfo(category).noquote() << QString::fromStdString(text);
}

// 10 gives "+10", 0 gives "+0" and -5 gives "-5", because to_string supplies the minus sign.
std::string SignedText(long long value) {
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

}  // namespace vantrel::app
