#pragma once

#include "session/exam_session.h"

namespace vantrel::lockdown {

// Switches removable-storage blocking on: from the next change of the attached devices on, USB storage is
// ejected as it appears. A stick attached already stays until then.
void denyusb(app::ExamSession& session);

// Switches removable-storage blocking off: no further ejections. What was ejected stays removed.
void allowusb(app::ExamSession& session);

}  // namespace vantrel::lockdown
