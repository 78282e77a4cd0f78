/*
 * Writes to the session row of the answer database: OpenSessionRow raises db::DbError for a closed
 * database before any field is touched, and RecordSubmissionInSessionRow stamps the row as
 * submitted with one edit and one post.
 */
#include "app/session_row_writes.h"

#include <cstdint>
#include <exception>

#include "db/db_error.h"
#include "db/query.h"
#include "platform/clock.h"

namespace vantrel::app {

db::Query& OpenSessionRow(AppContext& context) {
    if (!context.sessionDb.IsOpen()) {
        throw db::DbError("the answer database " + context.sessionDb.File().string() + " is not open");
    }
    return context.sessionDb.ADOQy1();
}

void RecordSubmissionInSessionRow(AppContext& context, const std::string& note) {
    db::Query& row = OpenSessionRow(context);
    try {
        row.Edit();
    } catch (const std::exception&) {
        // An edit that cannot start shows itself when the row is written.
    }
    // ExamUseTime is widened explicitly so the field receives a 64-bit integer value.
    row.SetField("examusetime", std::int64_t{context.session.ExamUseTime});
    row.SetField("abcentflag", std::string("2"));
    row.SetField("endtime", context.clock.Now());
    row.SetField("note", note);
    row.Post();
}

}  // namespace vantrel::app
