#pragma once

#include <QProcess>
#include <string>

#include "support/temp_dir.h"

namespace vantrel::test {

// A D-Bus message bus of the test's own (dbus-daemon with a minimal configuration, listening in a
// temporary folder), so services can be played without the machine's system bus. Stopped on destruction.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address clients connect to; empty when the daemon could not be started.
    const std::string& address() const { return address_; }

  private:
    TempDir dir_;
    QProcess daemon_;
    std::string address_;
};

}  // namespace vantrel::test
