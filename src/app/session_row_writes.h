#pragma once

#include <string>

#include "app/app_context.h"

namespace vantrel::db {
class Query;
}

namespace vantrel::app {

// The session row query (ADOQy1); raises db::DbError when the answer database is not open.
db::Query& OpenSessionRow(AppContext& context);

// Records in the session row that the examinee's exam has ended: the remaining seconds, the absence flag
// "2" (submitted), the end time (now) and the note. A failure to enter edit mode is ignored; a failure to
// write the row raises db::DbError.
void RecordSubmissionInSessionRow(AppContext& context, const std::string& note);

}  // namespace vantrel::app
