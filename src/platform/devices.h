#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel::platform {

// Whether a present device works: it may be switched off by the system (disabled) or lack what it needs
// to work, such as a driver (another problem).
enum class DeviceProblem { None, Disabled, Other };

// One present device as the device window lists it.
struct PresentDevice {
    std::string id;    // the system's handle of the device, stable while it is attached
    std::string name;  // display name, at most 255 bytes; "<Unknown Device>" when the system names none
    DeviceProblem problem = DeviceProblem::None;
    // Storage the workstation runs from (its system, the exam drive or the program on a USB disk): it is
    // never ejected, so it is no target of blocking.
    bool workstationStorage = false;

    bool operator==(const PresentDevice&) const = default;
};

// The devices of the workstation: what is attached, a notification when that changes, and ejection.
// Windows and operations get one handed to them, so tests drive them with a scripted device set.
class Devices {
  public:
    virtual ~Devices() = default;

    // Every present device of every kind, in a stable order, storage the workstation runs from marked. The
    // list ends before the first device whose state cannot be read; it is empty when the system cannot be
    // asked.
    virtual std::vector<PresentDevice> Enumerate() = 0;

    // Asks the system to remove the device (for storage: its file systems unmounted, then the drive
    // switched off). True when the device was removed; false when it is gone already, when something
    // on the workstation refused (a file open on it) or when the client may not. Shows nothing.
    virtual bool RequestEject(const PresentDevice& device) = 0;

    // Called on the event loop after devices were attached, removed, or got or lost their driver. One
    // call may stand for several changes that came together, and may come a moment after them. An empty
    // handler stops the calls.
    virtual void SetChangeHandler(std::function<void()> handler) = 0;

  protected:
    Devices() = default;
    Devices(const Devices&) = default;
    Devices& operator=(const Devices&) = default;
};

// The display name of a USB mass-storage interface, the kind of device blocking removes.
inline constexpr const char* MassStorageDeviceName = "USB Mass Storage Device";
inline constexpr const char* UnknownDeviceName = "<Unknown Device>";

}  // namespace vantrel::platform
