#pragma once

#include "session/exam_session.h"

namespace vantrel::lockdown {

// Switches removable-storage blocking on: from now on storage devices are ejected as they appear.
void denyusb(app::ExamSession& session);

}  // namespace vantrel::lockdown
