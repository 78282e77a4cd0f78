#pragma once

#include "session/app_context.h"

namespace vantrel::submit {

// Backs up the theory answers into the examinee folder ("考试备份"). Raises on failure; callers ignore it.
void backupLilun(app::AppContext& context);

}  // namespace vantrel::submit
