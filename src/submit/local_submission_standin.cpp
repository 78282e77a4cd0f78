#include <QtGlobal>
#include <exception>

#include "platform/dialogs.h"
#include "session/session_row_writes.h"
#include "submit/local_submission.h"

namespace vantrel::submit {

// Stand-in until the answer package and its routes are built: no package is written yet; the examinee
// only sees the final word.
void localjiaojuan(app::AppContext& context) {
    context.dialogs.Show(SubmittedText, "系统提示", platform::DialogIcon::Information,
                         platform::DialogButtons::Ok);
}

// Stand-in until the answer package and its routes are built: the session row is closed as submitted as
// the real route does it, then the stand-in route runs.
void localjiaojuan1(app::AppContext& context, const std::string& note) {
    try {
        app::RecordSubmissionInSessionRow(context, note);
    } catch (const std::exception& error) {
        // The answers are in the exam folders; the submission must not stop for the session row.
        qWarning("cannot record the submission in the session row: %s", error.what());
    }
    localjiaojuan(context);
}

}  // namespace vantrel::submit
