/*
 * Keeps the list of present devices and, while the session blocks USB storage, ejects one working
 * mass-storage device at each device change. The device layer's change handler calls DeviceChange,
 * which rebuilds the list and calls ejectUsbDev. That method stores the target in selected_,
 * raises the warning and calls doeject, which asks for the eject, audits the outcome and rebuilds
 * the list on success.
 */
#include "lockdown/ueject.h"
#include "platform/log_categories.h"
#include "session/exam_audit.h"

#include <QApplication>
#include <algorithm>
#include <cctype>

namespace vantrel::lockdown {

namespace {

// How long the warning stays up: Timer1 fires after this many milliseconds, and Timer1Timer stops
// it.
constexpr int WarningMs = 60000;

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // Ranges of different lengths compare unequal at once. Bytes pass through unsigned char so
    // toupper never sees a negative value.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

TFrmAutoEject::TFrmAutoEject(app::AppContext& context, platform::Devices& devices, TFrmshowUsbHint& hint,
                             QWidget* parent)
    : QWidget(parent, Qt::Tool), session_(context.session), devices_(devices), hint_(hint) {
    setWindowTitle(QStringLiteral("Enable, Disable and Eject Devices"));
    Timer1 = new QTimer(this);
    Timer1->setInterval(WarningMs);
    connect(Timer1, &QTimer::timeout, this, &TFrmAutoEject::Timer1Timer);
    BuildDeviceList();
    // Registered after the first list is built. The destructor clears it so that no change reaches
    // a destroyed window.
    devices_.SetChangeHandler([this] { DeviceChange(); });
}

TFrmAutoEject::~TFrmAutoEject() {
    devices_.SetChangeHandler({});
}

void TFrmAutoEject::BuildDeviceList() {
    deviceList_ = devices_.Enumerate();
}

void TFrmAutoEject::DeviceChange() {
    if (!session_.UsbBlocked) {
        return;
    }
    BuildDeviceList();
    ejectUsbDev();
}

void TFrmAutoEject::ejectUsbDev() {
    const auto target = std::find_if(deviceList_.rbegin(), deviceList_.rend(), [](const auto& device) {
        return device.problem == platform::DeviceProblem::None && !device.workstationStorage &&
               SameTextIgnoringCase(device.name, platform::MassStorageDeviceName);
    });
    if (target == deviceList_.rend()) {
        return;
    }
    selected_ = *target;
    if (!hint_.isVisible()) {
        hint_.show();
        Timer1->start();
        QApplication::beep();
    }
    doeject();
}

bool TFrmAutoEject::doeject() {
    if (!selected_) {
        return false;
    }
    const bool ejected = devices_.RequestEject(*selected_);
    app::Audit(session_, platform::lcLockdown(), ejected ? "usb.ejected" : "usb.eject-refused",
               {{"device", selected_->id}, {"name", selected_->name}});
    if (!ejected) {
        return false;
    }
    BuildDeviceList();
    return true;
}

void TFrmAutoEject::Timer1Timer() {
    Timer1->stop();
    if (hint_.isVisible()) {
        hint_.close();
    }
}

}  // namespace vantrel::lockdown
