#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::platform {

// A structured value of a message: its name (lower case, as in the audit trail) and its text.
using LogField = std::pair<std::string, std::string>;

// The structured values of the messages this thread logs while it lives; an inner one adds to the outer.
class LogFields {
  public:
    explicit LogFields(std::vector<LogField> fields);
    ~LogFields();
    LogFields(const LogFields&) = delete;
    LogFields& operator=(const LogFields&) = delete;

    // The values of every LogFields of this thread that lives, outermost first.
    static std::vector<LogField> Current();

  private:
    std::size_t outer_;
};

// The examinee's ticket, which every later message carries (empty: nobody has logged in).
void SetLoggedTicket(const std::string& ticket);

// True when a system journal listens on this machine.
bool JournalRuns();

enum class LogSink { Journal, StandardError };

// Sends Qt's messages (every category) to the sink: to the journal with the priority of their kind, their
// category, the ticket and their structured values as fields of their own (VANTREL_TICKET,
// VANTREL_EVENT, ...); or to standard error, one line each.
void InstallLogHandler(LogSink sink);
// The journal when one runs, standard error otherwise.
void InstallLogHandler();

// The line a message makes on standard error: "vantrel: <text>", then the ticket and the values in
// brackets, "[ticket=1001 event=time.changed minutes=10]", when there are any.
std::string StandardErrorLine(const QString& text, const std::string& ticket,
                              const std::vector<LogField>& fields);

// A value's journal field name: "VANTREL_" and the name in capitals, anything but letters and digits as
// '_'.
std::string JournalFieldName(const std::string& name);

}  // namespace vantrel::platform
