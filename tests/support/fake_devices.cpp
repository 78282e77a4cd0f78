/*
 * Enumerate counts every call and lists the attached devices unless enumeration was set to fail.
 * RequestEject logs each request before deciding, and Notify calls whatever change handler was
 * set.
 */
#include "support/fake_devices.h"

#include <algorithm>

namespace vantrel::test {

std::vector<platform::PresentDevice> FakeDevices::Enumerate() {
    ++enumerations_;
    if (enumerationFails_) {
        return {};
    }
    return present_;
}

bool FakeDevices::RequestEject(const platform::PresentDevice& device) {
    ejectRequests_.push_back(device.id);
    const auto it = std::find_if(present_.begin(), present_.end(),
                                 [&](const platform::PresentDevice& d) { return d.id == device.id; });
    // An id that is not attached, a vetoed id or workstation storage is refused, and the request
    // stays logged either way.
    if (it == present_.end() || vetoed_.contains(device.id) || it->workstationStorage) {
        return false;
    }
    present_.erase(it);
    return true;
}

void FakeDevices::Detach(const std::string& id) {
    std::erase_if(present_, [&](const platform::PresentDevice& d) { return d.id == id; });
}

void FakeDevices::Notify() {
    if (handler_) {
        handler_();
    }
}

}  // namespace vantrel::test
