#pragma once

#include "session/exam_session.h"

namespace vantrel::lockdown {

// Switches removable-storage blocking on: from now on storage devices are ejected as they appear.
void denyusb(app::ExamSession& session);

// Switches removable-storage blocking off: no further ejections. What was ejected stays removed.
void allowusb(app::ExamSession& session);

}  // namespace vantrel::lockdown
