#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices.h"
#include "platform/udisks2_client.h"
#include "platform/usb_storage_eject.h"

struct udev;
struct udev_monitor;

namespace vantrel::platform {

// What udev tells about a device, for its display name.
struct DeviceNameFacts {
    bool massStorageInterface = false;  // a USB interface of class 08
    std::string model;
    std::string vendor;
    std::string driver;
};

// "USB Mass Storage Device" for a mass-storage interface; otherwise the first non-empty of model, vendor
// and driver name, "<Unknown Device>" when all are empty; cut to 255 bytes on a character boundary.
std::string DeviceDisplayName(const DeviceNameFacts& facts);

// Disabled when the device's "authorized" flag is 0; another problem when it is a USB device or interface
// without a driver; none otherwise (devices of other kinds answer for themselves only by their flag).
DeviceProblem DeviceProblemOf(std::optional<bool> authorized, bool usbDevice, bool driverBound);

// The devices of a Linux workstation: udev lists them (in the order of their sysfs paths) and reports
// changes; ejection goes through udisks2 on the given bus (the system bus when the address is empty), and
// falls back to switching the USB device off through its "authorized" flag, where the client may and no
// file system of the device is mounted; storage the workstation runs from is marked in the list and never
// ejected. Changes are
// reported once the device events have settled, so that a stick's disks exist and udisks2 knows them by the
// time the handler looks.
class LinuxDevices final : public Devices {
  public:
    // A plugged-in stick brings a burst of events over a second or two (the USB device, its interface,
    // the driver, then the disk and its partitions once the kernel has scanned it); udisks2 handles each
    // event alongside us. Reporting the change a moment after the last event lets one rebuild see the
    // whole device.
    static constexpr int DefaultSettleMs = 400;

    // settleMs: how long after the last event a change is reported.
    explicit LinuxDevices(std::string busAddress = {}, int settleMs = DefaultSettleMs);
    ~LinuxDevices() override;
    LinuxDevices(const LinuxDevices&) = delete;
    LinuxDevices& operator=(const LinuxDevices&) = delete;

    // Folders the workstation needs while the exam runs (the exam drive, the program folder, the home
    // folder): a drive with a file system mounted at one of them, at a folder above one, or at "/" is never
    // ejected. Links in them are resolved now.
    void SetProtectedFolders(const std::vector<std::filesystem::path>& folders);

    std::vector<PresentDevice> Enumerate() override;
    bool RequestEject(const PresentDevice& device) override;
    void SetChangeHandler(std::function<void()> handler) override;

  private:
    // The USB device and the block devices below a device's sysfs folder; nothing when it is gone.
    std::optional<UsbStorage> StorageOf(const std::string& syspath);
    void StartMonitor();
    void ReadEvents();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
    std::function<void()> handler_;
    Udisks2Client udisks_;
    std::vector<std::filesystem::path> protectedFolders_;
};

}  // namespace vantrel::platform
