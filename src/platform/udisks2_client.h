#pragma once

#include <QString>
#include <string>
#include <vector>

namespace vantrel::platform {

// Removes drives through the udisks2 service over D-Bus, as the desktop's "safely remove" does. Each call
// asks the service afresh and waits a few seconds at most for each answer; a missing or silent service or a
// refusal is a failure, never an exception.
class Udisks2Client {
  public:
    // The bus at the address (a private bus in tests), or the system bus when the address is empty.
    explicit Udisks2Client(std::string busAddress = {});
    ~Udisks2Client();
    Udisks2Client(const Udisks2Client&) = delete;
    Udisks2Client& operator=(const Udisks2Client&) = delete;

    // Finds the drives that hold any of the block device nodes ("/dev/sdb", "/dev/sdb1"), unmounts every
    // mounted file system on them, then powers each drive off, or ejects it when it cannot be powered off.
    // True when every drive found went away that way; false when no drive was found, a file system could
    // not be unmounted (busy: the drive is left powered), or the service refused or is absent.
    bool EjectDrivesOf(const std::vector<std::string>& blockNodes);

  private:
    QString connectionName_;
};

}  // namespace vantrel::platform
