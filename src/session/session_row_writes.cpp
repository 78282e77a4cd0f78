#include "session/session_row_writes.h"

#include <cstdint>
#include <exception>

#include "db/db_error.h"
#include "db/query.h"
#include "platform/clock.h"
#include "platform/log_categories.h"
#include "session/hand_in_record.h"

namespace vantrel::app {

db::Query& OpenSessionRow(AppContext& context) {
    if (!context.sessionDb.IsOpen()) {
        throw db::DbError("the answer database " + context.sessionDb.File().string() + " is not open");
    }
    return context.sessionDb.ADOQy1();
}

void WriteSessionRow(db::Query& row, const std::function<void(db::Query&)>& setFields) {
    try {
        row.Edit();
    } catch (const std::exception&) {
        // An edit that cannot start shows itself when the row is written.
    }
    try {
        setFields(row);
        row.Post();
    } catch (...) {
        row.Cancel();
        throw;
    }
}

void RecordSubmissionInSessionRow(AppContext& context, const std::string& note) {
    // The record of the hand-in goes first: a process that dies before the package is proved leaves a row
    // that says submitted and a record that says the package is missing.
    try {
        RecordHandInStarted(context.session);
    } catch (const std::exception& error) {
        qCWarning(platform::lcHandIn, "cannot record the start of the hand-in: %s", error.what());
    }
    WriteSessionRow(OpenSessionRow(context), [&](db::Query& row) {
        row.SetField("examusetime", std::int64_t{context.session.ExamUseTime});
        row.SetField("abcentflag", std::string("2"));
        row.SetField("endtime", context.clock.Now());
        row.SetField("note", note);
    });
}

}  // namespace vantrel::app
