#include "lockdown/denyusb.h"

namespace vantrel::lockdown {

// Stand-in until device ejection is built: only the session flag is set.
void denyusb(app::ExamSession& session) {
    session.UsbBlocked = true;
}

// Stand-in until device ejection is built: only the session flag is cleared.
void allowusb(app::ExamSession& session) {
    session.UsbBlocked = false;
}

}  // namespace vantrel::lockdown
