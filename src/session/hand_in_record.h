#pragma once

#include <filesystem>

#include "session/exam_session.h"

namespace vantrel::app {

// A hand-in is recorded in two steps. The record "hand-in started" (a small file in the paper store naming
// the examinee) goes to disk before the session row says submitted, and is removed only once the answer
// package of that hand-in has been made and proved. A start that finds the stored examinee handed in while
// the record names them knows the package was never proved: the invigilator is told and the console can
// finish the hand-in. Rows written before the record existed read as handed in, as they always did.

// The technical cause shown under the message about an unfinished hand-in.
inline constexpr const char* UnprovedPackageCause =
    "the session row says handed in, but no answer package of that hand-in was made and proved";

// The record's file: the paper store folder, beside the answer packages (it is no package: no "_*.zip").
std::filesystem::path HandInRecordFile(const ExamSession& session);

// Writes the record for the stored examinee, flushed to disk. Raises ServiceError when it cannot.
void RecordHandInStarted(const ExamSession& session);

// The package of the hand-in is proved: the record goes, flushed to disk. A record that cannot be removed
// is reported to standard error only; the hand-in goes on.
void RecordHandInProved(const ExamSession& session);

// True when the stored examinee is handed in (the session row says so) but the record of their hand-in is
// still there: no answer package of that hand-in was proved.
bool HandInUnfinished(const ExamSession& session);

// True when the session row says the stored examinee has handed in (whatever became of the package).
bool HandedInExamineeStored(const ExamSession& session);

}  // namespace vantrel::app
