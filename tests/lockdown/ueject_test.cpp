/*
 * Tests the device window TFrmAutoEject and the warning TFrmshowUsbHint over FakeDevices, which
 * scripts attached devices, enumeration, ejection and vetoes. Each devices.Notify stands for a
 * device change. Once denyusb has set session.UsbBlocked, the window lists the devices again, asks
 * to eject at most one stick, shows the warning and starts Timer1; Timer1Timer hides the warning
 * and stops the timer. A stick is a target only if its name is USB Mass Storage Device in any
 * case, it reports no problem, and it is not the disk the workstation runs from. allowusb clears
 * the block, and later changes are then ignored.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <memory>

#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/denyusb.h"
#include "lockdown/ueject.h"
#include "platform/drives.h"
#include "platform/messenger.h"
#include "support/fake_clock.h"
#include "support/fake_devices.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using platform::DeviceProblem;
using platform::PresentDevice;

// Builds a present device named as a USB stick by default and reporting no problem, the kind the
// window ejects.
PresentDevice Stick(const std::string& id, const std::string& name = "USB Mass Storage Device",
                    DeviceProblem problem = DeviceProblem::None) {
    return PresentDevice{id, name, problem};
}

// The device window and the warning over a scripted device set, as the client creates them at start.
class DeviceWindowTest : public ::testing::Test {
  protected:
    DeviceWindowTest() {
        // A keyboard and an internal disk are always present, so a device list is never only
        // sticks; both count in the sizes checked below.
        devices.Attach({"pci/keyboard", "USB Keyboard", DeviceProblem::None});
        devices.Attach({"pci/disk", "Samsung SSD", DeviceProblem::None});
    }

    // Creates the windows over the devices attached so far.
    void Start() { window = std::make_unique<lockdown::TFrmAutoEject>(context, devices, hint); }

    // The warning counts as up only while it is visible and its one-minute timer runs.
    bool WarningShown() const { return hint.isVisible() && window->Timer1->isActive(); }

    app::ExamSession session;
    app::SessionDatabase sessionDb;
    FakeDialogs dialogs;
    FakeClock clock;
    platform::Drives drives;
    TempDir runtime;
    platform::Messenger messenger{runtime.path()};
    // The members it refers to are declared above it and so exist first; window is declared last,
    // so it is destroyed before hint and devices.
    app::AppContext context{session, sessionDb, dialogs, clock, drives, messenger, runtime.path()};
    FakeDevices devices;
    lockdown::TFrmshowUsbHint hint;
    std::unique_ptr<lockdown::TFrmAutoEject> window;
};

TEST_F(DeviceWindowTest, StartsHiddenWithTheDeviceListAndTheWarningTimerOff) {
    devices.Attach(Stick("usb/1"));
    Start();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Enable, Disable and Eject Devices");
    // From the start, the window's list matches the devices present.
    EXPECT_EQ(window->DeviceList(), devices.present());
    // 60000 ms is the minute the warning stays up.
    EXPECT_EQ(window->Timer1->interval(), 60000);
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(DeviceWindowTest, WhileBlockedAnAttachedStickIsEjectedUnderTheMinuteLongWarning) {
    Start();
    // Blocking is switched on after the window exists, and the stick attached next is seen at the
    // following Notify.
    lockdown::denyusb(session);
    devices.Attach(Stick("usb/1"));
    devices.Notify();

    // Only the stick is asked to eject; the keyboard and the disk are left alone.
    EXPECT_EQ(devices.ejectRequests(), std::vector<std::string>{"usb/1"});
    EXPECT_TRUE(WarningShown());
    EXPECT_EQ(window->DeviceList(), devices.present()) << "the list is rebuilt after an ejection";

    // The minute ends: the real timer closes the warning (shortened here, so the test does not wait).
    window->Timer1->setInterval(1);
    window->Timer1->start();
    // Once the timer fires, the warning hides and the timer stops, so it fires only once.
    EXPECT_TRUE(WaitFor([&] { return !hint.isVisible(); }));
    EXPECT_FALSE(window->Timer1->isActive());
}

TEST_F(DeviceWindowTest, OnlyWorkingDevicesNamedMassStorageWithoutRegardToCaseAreTargets) {
    struct Case {
        PresentDevice device;
        bool target;
    } cases[] = {
        {Stick("a", "USB Mass Storage Device"), true},
        {Stick("b", "usb mass storage device"), true},
        {Stick("c", "USB MASS STORAGE DEVICE"), true},
        {Stick("d", "USB Mass Storage Device", DeviceProblem::Disabled), false},
        {Stick("e", "USB Mass Storage Device", DeviceProblem::Other), false},
        {Stick("f", "USB Mass Storage Device "), false},
        {Stick("g", "Kingston DataTraveler"), false},
        {Stick("h", "<Unknown Device>"), false},
    };
    // Only a name equal to USB Mass Storage Device apart from case, with no problem reported, is
    // ejected; a trailing space or any other name is not. Each case gets its own device set,
    // warning and window.
    for (const Case& c : cases) {
        FakeDevices set;
        set.Attach(c.device);
        lockdown::TFrmshowUsbHint warning;
        lockdown::TFrmAutoEject deviceWindow(context, set, warning);
        // Blocking is set after this window is made, as the client does it.
        lockdown::denyusb(session);
        set.Notify();
        EXPECT_EQ(set.ejectRequests().size(), c.target ? 1u : 0u) << c.device.name << " " << c.device.id;
        EXPECT_EQ(warning.isVisible(), c.target) << c.device.name << " " << c.device.id;
    }
}

TEST_F(DeviceWindowTest, SticksLeaveOnePerNotificationTheLastListedFirst) {
    Start();
    lockdown::denyusb(session);
    devices.Attach(Stick("usb/1"));
    devices.Attach(Stick("usb/disabled", "USB Mass Storage Device", DeviceProblem::Disabled));
    devices.Attach(Stick("usb/2"));
    devices.Notify();
    // Of usb/1, the disabled stick and usb/2, the last listed working stick goes first.
    EXPECT_EQ(devices.ejectRequests(), std::vector<std::string>{"usb/2"});
    window->Timer1->stop();  // a running timer is not restarted by the next ejection
    devices.Notify();
    // The next change takes usb/1.
    EXPECT_EQ(devices.ejectRequests(), (std::vector<std::string>{"usb/2", "usb/1"}));
    EXPECT_FALSE(window->Timer1->isActive()) << "the warning was up already: no new minute";
    devices.Notify();
    EXPECT_EQ(devices.ejectRequests().size(), 2u) << "a disabled device is never a target";
    // Keyboard, disk and the disabled stick remain: five devices less the two ejected.
    EXPECT_EQ(devices.present().size(), 3u);
}

// A workstation that runs from a USB disk: the disk is passed over, a stick listed before it leaves, and a
// change with no other storage present (a mouse) brings no warning.
TEST_F(DeviceWindowTest, TheDiskTheWorkstationRunsFromIsPassedOver) {
    PresentDevice system = Stick("usb/system");
    // Marks this stick as the storage the workstation itself runs from.
    system.workstationStorage = true;
    devices.Attach(Stick("usb/stick"));
    devices.Attach(system);
    Start();
    lockdown::denyusb(session);
    devices.Notify();
    EXPECT_EQ(devices.ejectRequests(), std::vector<std::string>{"usb/stick"});
    EXPECT_TRUE(WarningShown());
    // Calling the timer handler directly ends the minute at once.
    window->Timer1Timer();

    devices.Attach({"usb/mouse", "USB Optical Mouse", DeviceProblem::None});
    devices.Notify();
    // The mouse is not storage and the system disk is passed over, so nothing more is ejected and
    // no warning appears.
    EXPECT_EQ(devices.ejectRequests().size(), 1u);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(window->Timer1->isActive());
}

TEST_F(DeviceWindowTest, AVetoedEjectionIsSilentAndTriedAgainAtTheNextChange) {
    Start();
    lockdown::denyusb(session);
    devices.Attach(Stick("usb/busy"));
    // The fake refuses this ejection, so the stick stays attached.
    devices.Veto("usb/busy");
    devices.Notify();
    EXPECT_TRUE(WarningShown());
    // A refused ejection shows no dialog, only the warning.
    EXPECT_TRUE(dialogs.shown().empty());
    ASSERT_EQ(devices.present().size(), 3u) << "the device remains";

    devices.Notify();
    // The next change asks to eject the same stick again.
    EXPECT_EQ(devices.ejectRequests(), (std::vector<std::string>{"usb/busy", "usb/busy"}));
    window->Timer1Timer();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(window->Timer1->isActive());
}

TEST_F(DeviceWindowTest, BlockingActsOnlyFromTheNextChangeAndEndsWithAllowusb) {
    devices.Attach(Stick("usb/early"));
    Start();
    devices.Notify();  // a change before blocking is ignored
    lockdown::denyusb(session);
    EXPECT_TRUE(session.UsbBlocked);
    EXPECT_TRUE(devices.ejectRequests().empty()) << "switching blocking on touches no device";
    // The enumeration count is kept to show that the next change lists the devices again.
    const int enumerations = devices.enumerations();

    devices.Attach({"usb/mouse", "USB Optical Mouse", DeviceProblem::None});
    devices.Notify();
    // The first change after blocking ejects the stick attached before it, even though that change
    // was a mouse.
    EXPECT_EQ(devices.ejectRequests(), std::vector<std::string>{"usb/early"});
    EXPECT_GT(devices.enumerations(), enumerations);

    lockdown::allowusb(session);
    EXPECT_FALSE(session.UsbBlocked);
    devices.Attach(Stick("usb/late"));
    // Kept to show that the change below causes no listing at all.
    const int beforeAllowedChange = devices.enumerations();
    devices.Notify();
    EXPECT_EQ(devices.ejectRequests().size(), 1u) << "no ejection once blocking is off";
    EXPECT_EQ(devices.enumerations(), beforeAllowedChange) << "a change while allowed is ignored";
}

TEST_F(DeviceWindowTest, NoDeviceListMeansNoEjectionAndNoWarning) {
    devices.Attach(Stick("usb/1"));
    // Listing fails from here on, so the window starts with an empty list.
    devices.FailEnumeration();
    Start();
    lockdown::denyusb(session);
    devices.Notify();
    EXPECT_TRUE(window->DeviceList().empty());
    EXPECT_TRUE(devices.ejectRequests().empty());
    EXPECT_FALSE(hint.isVisible());
}

TEST(UsbWarning, CoversTheScreenAboveEverythingWithoutInputOrTaskbarEntry) {
    lockdown::TFrmshowUsbHint hint;
    hint.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint));
    EXPECT_EQ(hint.windowTitle(), "请不要使用移动存储设备！");
    const Qt::WindowFlags flags = hint.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Masking the flags leaves the window type; per the test's name, the Tool type keeps the
    // warning out of the taskbar.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    // A disabled window takes no keyboard or mouse input.
    EXPECT_FALSE(hint.isEnabled());
    // The warning fills its whole screen.
    EXPECT_EQ(hint.geometry(), hint.screen()->geometry());

    EXPECT_EQ(hint.Label1->text(), "考试期间请勿使用移动存储设备！");
    EXPECT_TRUE(hint.Label1->font().bold());
    EXPECT_EQ(hint.Label2->text(), "请稍候1分钟，自动关闭......");
    EXPECT_EQ(hint.Label3->text(), "☆ 监考可启用U盘 ☆");
    const QRect panel = hint.Panel1->geometry();
    // The panel is centred: each offset is half the space left over, using integer division.
    EXPECT_EQ(panel.x(), (hint.width() - panel.width()) / 2);
    EXPECT_EQ(panel.y(), (hint.height() - panel.height()) / 2);

    // Setting the variable saves a picture of the warning for a visual check.
    if (const char* shot = std::getenv("VANTREL_SCREENSHOT_DIR")) {
        hint.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/usb_warning.png"));
    }
}

}  // namespace
}  // namespace vantrel::test
