#pragma once

#include <QDBusConnection>
#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::test {

// A block device the fake udisks2 service reports: "sdb1" is /dev/sdb1 on the drive named by drive.
struct FakeBlock {
    std::string name;
    std::string drive;  // empty: a block device without a drive (a loop device)
    bool mounted = false;
    bool busy = false;   // unmounting fails, as with a file open on it
    bool hangs = false;  // unmounting is never answered, as with a device that stopped responding
};

struct FakeDrive {
    std::string name;
    bool canPowerOff = true;
    bool refused = false;  // power-off and eject are not authorised
};

class FakeUdisks2Object;

// The udisks2 service as far as ejection uses it (the object manager's object list, Filesystem.Unmount,
// Drive.PowerOff, Drive.Eject), on a bus of the test's own. It answers from a thread of its own, so a
// client on the test's thread may call it and wait. Powering off or ejecting a drive removes it and its
// block devices, as the real service does when the device leaves. Methods reject arguments that are not
// the a{sv} options the service takes.
class FakeUdisks2 {
  public:
    FakeUdisks2(const std::string& busAddress, std::vector<FakeBlock> blocks, std::vector<FakeDrive> drives);
    ~FakeUdisks2();
    FakeUdisks2(const FakeUdisks2&) = delete;
    FakeUdisks2& operator=(const FakeUdisks2&) = delete;

    // Whether the service got its name on the bus.
    bool running() const { return running_; }
    // Every method call that changed something or was refused, in order: "Unmount sdb1",
    // "PowerOff STICK", "Eject STICK", "refused PowerOff STICK", "busy Unmount sdb1", "unanswered Unmount
    // sdb1"; "prompting " before calls whose options allow udisks2 to ask the user for a password.
    std::vector<std::string> calls() const;
    std::vector<std::string> drives() const;

  private:
    QString connectionName_;
    QThread thread_;
    std::unique_ptr<FakeUdisks2Object> object_;
    bool running_ = false;
};

}  // namespace vantrel::test
