#include "submit/backup_lilun.h"

namespace vantrel::submit {

// Stand-in until the answer backup is built: nothing is backed up yet.
void backupLilun(app::AppContext& /*context*/) {}

}  // namespace vantrel::submit
