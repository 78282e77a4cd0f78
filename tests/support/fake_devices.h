#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/devices.h"

namespace vantrel::test {

// A scripted device set. Attaching and detaching change what Enumerate lists; Notify plays the system's
// change notification. An ejection removes the device unless it was vetoed, is gone or is storage the
// workstation runs from (which the system never ejects); the system's
// notification that follows a removal is the test's to play.
class FakeDevices : public platform::Devices {
  public:
    std::vector<platform::PresentDevice> Enumerate() override;
    bool RequestEject(const platform::PresentDevice& device) override;
    void SetChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

    void Attach(platform::PresentDevice device) { present_.push_back(std::move(device)); }
    void Detach(const std::string& id);
    // Ejections of the device fail from now on, as when a file is open on it.
    void Veto(const std::string& id) { vetoed_.insert(id); }
    // Enumeration fails from now on: nothing is listed.
    void FailEnumeration() { enumerationFails_ = true; }
    void Notify();

    const std::vector<platform::PresentDevice>& present() const { return present_; }
    // The ids of every ejection asked for, in order, whether it succeeded or not.
    const std::vector<std::string>& ejectRequests() const { return ejectRequests_; }
    int enumerations() const { return enumerations_; }

  private:
    std::vector<platform::PresentDevice> present_;
    std::set<std::string> vetoed_;
    std::vector<std::string> ejectRequests_;
    std::function<void()> handler_;
    bool enumerationFails_ = false;
    int enumerations_ = 0;
};

}  // namespace vantrel::test
