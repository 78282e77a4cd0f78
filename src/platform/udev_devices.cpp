/*
 * Lists the system's devices through libudev, giving each a display name and a problem state. Each
 * device's id is its sysfs path. StorageOf uses that path to find the parent USB device and the
 * block devices below it. Enumerate uses StorageOf to mark storage that holds protected folders,
 * and RequestEject passes it to the eject routine. SetChangeHandler starts a netlink monitor once.
 * Bursts of add, remove, bind, unbind or move events restart a single-shot timer, so the handler
 * runs once, settleMs after the last event.
 */
#include "platform/udev_devices.h"

#include <libudev.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "platform/block_device.h"
#include "platform/usb_storage_eject.h"

namespace vantrel::platform {

namespace {

// Display names are cut to at most this many bytes, without splitting a UTF-8 character.
constexpr std::size_t MaxNameBytes = 255;

std::string Text(const char* value) {
    return value != nullptr ? std::string(value) : std::string();
}

// The first of the udev properties and sysfs attributes that has a text. Attributes that hold a numeric id
// ("0x8086", as PCI devices give their vendor) are no names.
std::string FirstOf(udev_device* device, std::initializer_list<const char*> properties,
                    std::initializer_list<const char*> attributes) {
    for (const char* name : properties) {
        // udev properties are tried before any sysfs attribute, in the order given.
        std::string value = Text(udev_device_get_property_value(device, name));
        if (!value.empty()) {
            return value;
        }
    }
    for (const char* name : attributes) {
        std::string value = Text(udev_device_get_sysattr_value(device, name));
        // sysfs attribute text usually ends in a newline and may be padded with spaces. Both are
        // stripped before testing for emptiness.
        while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
            value.pop_back();
        }
        if (!value.empty() && !value.starts_with("0x")) {
            return value;
        }
    }
    return {};
}

bool IsMassStorageInterface(udev_device* device) {
    // A bInterfaceClass starting with "08" is the USB mass-storage interface class.
    return Text(udev_device_get_devtype(device)) == "usb_interface" &&
           Text(udev_device_get_sysattr_value(device, "bInterfaceClass")).starts_with("08");
}

PresentDevice DescribeDevice(udev_device* device) {
    DeviceNameFacts facts;
    facts.massStorageInterface = IsMassStorageInterface(device);
    facts.model = FirstOf(device, {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}, {"product", "model"});
    facts.vendor = FirstOf(device, {"ID_VENDOR_FROM_DATABASE", "ID_VENDOR"}, {"manufacturer", "vendor"});
    facts.driver = Text(udev_device_get_driver(device));

    std::optional<bool> authorized;
    if (const char* flag = udev_device_get_sysattr_value(device, "authorized")) {
        // Only a first character of "0" means not authorized. Without the attribute, authorized
        // stays nullopt and the device is never reported as Disabled.
        authorized = std::string_view(flag).substr(0, 1) != "0";
    }
    const bool usb = Text(udev_device_get_subsystem(device)) == "usb";
    return PresentDevice{udev_device_get_syspath(device), DeviceDisplayName(facts),
                         DeviceProblemOf(authorized, usb, !facts.driver.empty())};
}

struct BlockDevice {
    std::string node;
    std::pair<unsigned, unsigned> numbers;
};

// The disks and partitions below a device in the sysfs tree: the storage a USB interface carries.
std::vector<BlockDevice> BlockDevicesBelow(udev* context, const std::string& syspath) {
    std::vector<BlockDevice> found;
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (enumerate == nullptr) {
        return found;
    }
    udev_enumerate_add_match_subsystem(enumerate, "block");
    udev_enumerate_scan_devices(enumerate);
    // The trailing "/" keeps a device at ".../1-1" from matching blocks under ".../1-10".
    const std::string prefix = syspath + "/";
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const std::string path = Text(udev_list_entry_get_name(entry));
        if (!path.starts_with(prefix)) {
            continue;
        }
        if (udev_device* block = udev_device_new_from_syspath(context, path.c_str())) {
            const dev_t number = udev_device_get_devnum(block);
            const std::string node = Text(udev_device_get_devnode(block));
            // Block devices without a device node are left out.
            if (!node.empty()) {
                found.push_back({node, {major(number), minor(number)}});
            }
            udev_device_unref(block);
        }
    }
    udev_enumerate_unref(enumerate);
    return found;
}

}  // namespace

std::string DeviceDisplayName(const DeviceNameFacts& facts) {
    if (facts.massStorageInterface) {
        // Every mass-storage interface gets this fixed name, whatever its model. Enumerate relies
        // on the name to recognise these interfaces.
        return MassStorageDeviceName;
    }
    for (const std::string* candidate : {&facts.model, &facts.vendor, &facts.driver}) {
        if (candidate->empty()) {
            continue;
        }
        std::string name = *candidate;
        if (name.size() > MaxNameBytes) {
            std::size_t cut = MaxNameBytes;
            // Steps back over UTF-8 continuation bytes (10xxxxxx). If byte 255 is a continuation
            // byte whose lead byte is at 254, cut becomes 254 and that whole character is dropped.
            // If byte 255 is ASCII or a lead byte, bytes 0 to 254 are kept.
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            name.resize(cut);
        }
        return name;
    }
    return UnknownDeviceName;
}

DeviceProblem DeviceProblemOf(std::optional<bool> authorized, bool usbDevice, bool driverBound) {
    // The comparison is true only when the optional holds false, not when it is empty.
    if (authorized == false) {
        return DeviceProblem::Disabled;
    }
    // An unbound USB device is a problem. A device on any other bus without a driver counts as
    // None.
    if (usbDevice && !driverBound) {
        return DeviceProblem::Other;
    }
    return DeviceProblem::None;
}

LinuxDevices::LinuxDevices(std::string busAddress, int settleMs)
    : udev_(udev_new()), udisks_(std::move(busAddress)) {
    // start() restarts a running timer, so each qualifying event pushes the handler call back by
    // settleMs.
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    QObject::connect(&settle_, &QTimer::timeout, [this] {
        if (handler_) {
            handler_();
        }
    });
}

LinuxDevices::~LinuxDevices() {
    notifier_.reset();
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

void LinuxDevices::SetProtectedFolders(const std::vector<std::filesystem::path>& folders) {
    // Each call replaces the whole list. Empty paths and paths that cannot be made absolute are
    // skipped.
    protectedFolders_.clear();
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
        if (error) {
            continue;
        }
        // weakly_canonical resolves links in the part that exists. If it fails, the lexically
        // normalised absolute path is stored instead.
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
        protectedFolders_.push_back(error ? absolute.lexically_normal() : resolved);
    }
}

std::vector<PresentDevice> LinuxDevices::Enumerate() {
    std::vector<PresentDevice> list;
    // If udev_new failed, every query returns nothing and no monitor starts.
    if (udev_ == nullptr) {
        return list;
    }
    udev_enumerate* enumerate = udev_enumerate_new(udev_);
    if (enumerate == nullptr || udev_enumerate_scan_devices(enumerate) < 0) {
        if (enumerate != nullptr) {
            udev_enumerate_unref(enumerate);
        }
        return list;
    }
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (device == nullptr) {
            break;  // gone since the scan: its state cannot be read, and the list ends here
        }
        PresentDevice present = DescribeDevice(device);
        udev_device_unref(device);
        if (present.name == MassStorageDeviceName) {
            // Blocking passes over the disk the workstation runs from instead of failing on it at every
            // change (and hiding the sticks listed before it).
            const std::optional<UsbStorage> storage = StorageOf(present.id);
            // A storage device that cannot be resolved is not marked as holding the workstation's
            // files.
            present.workstationStorage =
                storage && HoldsWorkstationFiles(storage->blockNumbers, protectedFolders_);
        }
        list.push_back(std::move(present));
    }
    udev_enumerate_unref(enumerate);
    return list;
}

std::optional<UsbStorage> LinuxDevices::StorageOf(const std::string& syspath) {
    if (udev_ == nullptr) {
        return std::nullopt;
    }
    udev_device* present = udev_device_new_from_syspath(udev_, syspath.c_str());
    if (present == nullptr) {
        return std::nullopt;
    }
    UsbStorage storage;
    // Walks up to the enclosing USB device. The syspath itself is used when it already is a
    // usb_device. Otherwise usbDeviceFolder stays empty.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(present, "usb", "usb_device")) {
        storage.usbDeviceFolder = Text(udev_device_get_syspath(usb));
    } else if (Text(udev_device_get_devtype(present)) == "usb_device") {
        storage.usbDeviceFolder = syspath;
    }
    udev_device_unref(present);

    for (const BlockDevice& block : BlockDevicesBelow(udev_, syspath)) {
        storage.blockNodes.push_back(block.node);
        storage.blockNumbers.push_back(block.numbers);
        // The device numbers that DevicesStackedOn reports for each block are added too, so the
        // protected-folder check also covers them.
        for (const auto& stacked : DevicesStackedOn(block.numbers.first, block.numbers.second)) {
            storage.blockNumbers.push_back(stacked);
        }
    }
    return storage;
}

bool LinuxDevices::RequestEject(const PresentDevice& device) {
    const std::optional<UsbStorage> storage = StorageOf(device.id);
    // Returns false without trying to eject when the device's storage cannot be found.
    return storage && EjectUsbStorage(*storage, udisks_, protectedFolders_);
}

void LinuxDevices::SetChangeHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    // Clearing the handler cancels a pending call, but the monitor stays open.
    if (!handler_) {
        settle_.stop();
    }
    // The monitor is started only once, on the first non-empty handler.
    if (handler_ && monitor_ == nullptr) {
        StartMonitor();
    }
}

void LinuxDevices::StartMonitor() {
    if (udev_ == nullptr) {
        return;
    }
    // udev's events follow the kernel's once the device nodes and properties are ready; without a udev
    // daemon (containers, minimal systems) the kernel's own events are the only ones.
    const bool udevRuns = std::filesystem::exists("/run/udev/control");
    monitor_ = udev_monitor_new_from_netlink(udev_, udevRuns ? "udev" : "kernel");
    if (monitor_ == nullptr) {
        return;
    }
    if (udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        // monitor_ is reset, so a later SetChangeHandler can try again and the destructor does not
        // release it twice.
        monitor_ = nullptr;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

void LinuxDevices::ReadEvents() {
    static const std::set<std::string_view> changes = {"add", "remove", "bind", "unbind", "move"};
    bool changed = false;
    // All queued events are read on each wake-up, so one notifier activation handles a whole
    // burst.
    while (udev_device* event = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(event);
        // Other actions, such as "change", do not schedule a handler call.
        changed = changed || (action != nullptr && changes.contains(action));
        udev_device_unref(event);
    }
    if (changed && handler_) {
        settle_.start();
    }
}

}  // namespace vantrel::platform
