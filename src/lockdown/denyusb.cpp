#include "lockdown/denyusb.h"

namespace vantrel::lockdown {

// The flag is all there is: the device window reads it at every device change.
void denyusb(app::ExamSession& session) {
    session.UsbBlocked = true;
}

void allowusb(app::ExamSession& session) {
    session.UsbBlocked = false;
}

}  // namespace vantrel::lockdown
