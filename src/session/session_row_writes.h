#pragma once

#include <functional>
#include <string>

#include "session/app_context.h"

namespace vantrel::db {
class Query;
}

namespace vantrel::app {

// The session row query (ADOQy1); raises db::DbError when the answer database is not open.
db::Query& OpenSessionRow(AppContext& context);

// Writes the session row as every writer does: edit mode (a failure to enter it is ignored: the row may
// already be in edit mode), the fields that setFields sets, post. When setting or posting fails the edit is
// cancelled, so that no half-written row is left pending for a later move of the query to post, and the
// error is raised.
void WriteSessionRow(db::Query& row, const std::function<void(db::Query&)>& setFields);

// Records in the session row that the examinee's exam has ended: the remaining seconds, the absence flag
// "2" (submitted), the end time (now) and the note. The hand-in record (hand_in_record.h) is written first;
// a failure to write it is reported to standard error only. A failure to enter edit mode is ignored; a
// failure to write the row raises db::DbError.
void RecordSubmissionInSessionRow(AppContext& context, const std::string& note);

}  // namespace vantrel::app
