#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "lockdown/UFrmshowUsbHint.h"
#include "platform/devices.h"
#include "session/app_context.h"

namespace vantrel::lockdown {

// The device window: never shown, it keeps the list of present devices and, while removable storage is
// blocked, ejects a USB mass-storage device whenever the set of devices changes, covering the screen with
// the warning for a minute. One device leaves per change; its removal is itself a change, so several
// sticks leave one after another.
class TFrmAutoEject : public QWidget {
    Q_OBJECT
  public:
    TFrmAutoEject(app::AppContext& context, platform::Devices& devices, TFrmshowUsbHint& hint,
                  QWidget* parent = nullptr);
    ~TFrmAutoEject() override;

    // The system's notification that devices came or went: with blocking on, the list is rebuilt and
    // scanned; otherwise nothing happens.
    void DeviceChange();
    // Scans the list from its end for a working mass-storage device that the workstation does not run
    // from; when one is found, shows the warning (unless it is up already) and ejects that device.
    // Ejection failures are silent.
    void ejectUsbDev();
    // Ejects the selected entry; true when the device was removed (the list is then rebuilt).
    bool doeject();
    // The end of the warning's minute.
    void Timer1Timer();

    const std::vector<platform::PresentDevice>& DeviceList() const { return deviceList_; }

    QTimer* Timer1;

  private:
    void BuildDeviceList();

    app::ExamSession& session_;
    platform::Devices& devices_;
    TFrmshowUsbHint& hint_;
    std::vector<platform::PresentDevice> deviceList_;
    std::optional<platform::PresentDevice> selected_;
};

}  // namespace vantrel::lockdown
