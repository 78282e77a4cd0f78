/*
 * Routes Qt log messages to the system journal or to standard error, adding the ticket and the
 * structured values of the calling thread to each. LogFields objects push values onto a
 * thread-local list when built and cut it back when destroyed, so they must nest like scopes; the
 * ticket is one process-wide string guarded by a mutex. InstallLogHandler picks ToJournal or
 * ToStandardError once, and both read this shared state at every message.
 */
#include "platform/journal_log_handler.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <mutex>

namespace vantrel::platform {
namespace {

constexpr const char* JournalSocket = "/run/systemd/journal/socket";

// One list per thread, so values set in one thread never reach messages logged by another.
thread_local std::vector<LogField> currentFields;

std::mutex ticketGuard;
std::string loggedTicket;

// Returns a copy so the mutex is held only while copying, not while the message is sent.
std::string Ticket() {
    std::lock_guard lock(ticketGuard);
    return loggedTicket;
}

// Maps Qt's kinds to syslog priorities (debug 7, info 6, warning 4, error 3, critical 2): Qt's
// critical becomes error and fatal becomes critical; any other value logs as info.
int Priority(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return 7;
        case QtInfoMsg:
            return 6;
        case QtWarningMsg:
            return 4;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 2;
    }
    return 6;
}

void ToJournal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::vector<std::string> fields{
        "MESSAGE=" + text.toStdString(),
        "PRIORITY=" + std::to_string(Priority(type)),
        "SYSLOG_IDENTIFIER=vantrel",
        std::string("VANTREL_CATEGORY=") + (context.category != nullptr ? context.category : "default"),
    };
    if (const std::string ticket = Ticket(); !ticket.empty()) {
        fields.push_back("VANTREL_TICKET=" + ticket);
    }
    for (const LogField& field : currentFields) {
        // A value named "event" becomes the field VANTREL_EVENT; two values with the same name add
        // the field twice.
        fields.push_back(JournalFieldName(field.first) + "=" + field.second);
    }
    // Each iovec points into a string of fields, so fields must not change until sd_journal_sendv
    // returns.
    std::vector<iovec> parts;
    for (std::string& field : fields) {
        parts.push_back({field.data(), field.size()});
    }
    // When the journal refuses the message, it still reaches standard error in the same line form
    // the other sink writes.
    if (sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) < 0) {
        const std::string line = StandardErrorLine(text, Ticket(), currentFields);
        std::fputs(line.c_str(), stderr);
    }
}

void ToStandardError(QtMsgType, const QMessageLogContext&, const QString& text) {
    const std::string line = StandardErrorLine(text, Ticket(), currentFields);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Remembers the list's length before this object's values, e.g. two outer values plus three here
// give five, and the destructor cuts back to two.
LogFields::LogFields(std::vector<LogField> fields) : outer_(currentFields.size()) {
    currentFields.insert(currentFields.end(), std::make_move_iterator(fields.begin()),
                         std::make_move_iterator(fields.end()));
}

// Must run in reverse order of construction on the same thread, or values of an inner object still
// alive would be dropped too.
LogFields::~LogFields() {
    currentFields.resize(outer_);
}

std::vector<LogField> LogFields::Current() {
    return currentFields;
}

void SetLoggedTicket(const std::string& ticket) {
    std::lock_guard lock(ticketGuard);
    loggedTicket = ticket;
}

// A writable journal socket counts as a running journal; nothing checks that a daemon answers.
bool JournalRuns() {
    return ::access(JournalSocket, W_OK) == 0;
}

void InstallLogHandler(LogSink sink) {
    qInstallMessageHandler(sink == LogSink::Journal ? ToJournal : ToStandardError);
}

// Decided once when installed; a journal that starts later is not picked up.
void InstallLogHandler() {
    InstallLogHandler(JournalRuns() ? LogSink::Journal : LogSink::StandardError);
}

std::string StandardErrorLine(const QString& text, const std::string& ticket,
                              const std::vector<LogField>& fields) {
    std::string line = "vantrel: " + text.toStdString();
    // The ticket comes first, then each value in order, space-separated: ticket 1001 and
    // event=time.changed give "vantrel: text [ticket=1001 event=time.changed]\n".
    std::string values = ticket.empty() ? std::string() : "ticket=" + ticket;
    for (const LogField& field : fields) {
        values += (values.empty() ? "" : " ") + field.first + "=" + field.second;
    }
    if (!values.empty()) {
        line += " [" + values + "]";
    }
    return line + "\n";
}

// E.g. "file-name" becomes "VANTREL_FILE_NAME"; each byte of a non-ASCII character becomes its own
// '_'.
std::string JournalFieldName(const std::string& name) {
    std::string field = "VANTREL_";
    for (const char c : name) {
        if (c >= 'a' && c <= 'z') {
            field += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            field += c;
        } else {
            field += '_';
        }
    }
    return field;
}

}  // namespace vantrel::platform
