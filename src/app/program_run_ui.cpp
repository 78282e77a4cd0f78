#include "app/program_run_ui.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <exception>
#include <memory>

#include "answer/Ushowtimu.h"
#include "app/main.h"
#include "app/splash.h"
#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/ueject.h"
#include "login/load.h"
#include "platform/clock.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "platform/desktop_registry.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/instance_lock.h"
#include "platform/messenger.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/termination_signals.h"
#include "platform/udev_devices.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "submit/live_answer_copy.h"

namespace vantrel::app {

namespace {

int Run(platform::Dialogs& dialogs, const std::function<void(QWidget*)>& dialogsParent) {
    // The end of the desktop session (the session manager asks, or SIGTERM / SIGHUP arrive) is answered
    // on the event loop by the main bar once it exists; before that there is nothing to restore.
    std::function<void()> endSession;
    bool endedBeforeStart = false;
    auto onEndOfSession = [&] {
        if (endSession) {
            endSession();
        } else {
            endedBeforeStart = true;
        }
    };
    platform::TerminationSignals terminationSignals(onEndOfSession);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [&](QSessionManager&) { onEndOfSession(); });

    auto instanceLock = platform::InstanceLock::TryAcquire("Vantrel");
    if (!instanceLock) {
        dialogs.Show(AlreadyRunningText, "系统提示", platform::DialogIcon::None, platform::DialogButtons::Ok);
        return 0;
    }

    auto splash = std::make_unique<Tsplash_form>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    if (endedBeforeStart) {
        return 0;
    }

    ExamSession session;
    SessionDatabase sessionDb;
    platform::SteadyClock clock;
    const platform::Drives drives = platform::Drives::FromEnvironment();
    platform::Messenger messenger;
    AppContext context{session,
                       sessionDb,
                       dialogs,
                       clock,
                       drives,
                       messenger,
                       QCoreApplication::applicationDirPath().toStdString()};
    platform::FileRegistry registryFile(platform::DefaultRegistryFile());
    platform::DesktopRegistry registry = platform::DesktopRegistry::FromEnvironment(registryFile);
    platform::SystemdServiceControl services(clock);
    context.registry = &registry;
    context.services = &services;

    // The companion service, under its own account, is reached over its link, never through the folder of
    // sockets the examinee's account shares.
    platform::CompanionLink companionLink(platform::CompanionSocketDir() / platform::CompanionLinkSocket,
                                          platform::TrustedCompanionUids());
    submit::CompanionRoute companionRoute(context, companionLink);
    messenger.Route(submit::CompanionWindowClass, &companionRoute);

    Tksmainform mainBar(context);
    submit::LiveAnswerCopy liveCopy(context, companionLink);
    companionRoute.SetReceiver([&mainBar, &liveCopy](const platform::WindowMessage& message) {
        if (!liveCopy.Take(message)) {
            mainBar.ReceiveFromCompanion(message);
        }
    });
    companionLink.Watch(submit::CompanionWatchIntervalMs);
    liveCopy.Watch();
    // Asked during the start-up: besides the bar's ending, every event loop the start-up still opens (the
    // invigilator console of a stored exam, a question) returns at once instead of holding the program.
    endSession = [&mainBar] {
        mainBar.WMQueryEndSession();
        QCoreApplication::exit(0);
    };
    if (dialogsParent) {
        dialogsParent(&mainBar);
    }
    mainBar.FormCreate();
    answer::TFUshowtimu viewer(context, mainBar);
    mainBar.Viewer = &viewer;
    platform::LinuxDevices devices;
    // The start-up has found the exam drive by now. A workstation may run from a USB disk; the drives it
    // needs for the exam are never ejected.
    devices.SetProtectedFolders({session.ExamDrive, context.programDir, QDir::homePath().toStdString()});
    lockdown::TFrmshowUsbHint usbHint;
    lockdown::TFrmAutoEject deviceWindow(context, devices, usbHint);
    endSession = [&] {
        deviceWindow.close();
        usbHint.close();
        mainBar.WMQueryEndSession();
    };
    splash.reset();

    if (mainBar.TerminateRequested()) {
        return 0;
    }
    mainBar.show();
    if (auto* login = mainBar.LoginWindow()) {
        login->raise();
    }
    const int code = QApplication::exec();
    if (dialogsParent) {
        dialogsParent(nullptr);
    }
    return code;
}

}  // namespace

int RunClient(platform::Dialogs& dialogs, const std::function<void(QWidget*)>& dialogsParent) {
    try {
        return Run(dialogs, dialogsParent);
    } catch (const std::exception& error) {
        if (dialogsParent) {
            dialogsParent(nullptr);  // the main bar may be gone
        }
        dialogs.Show(std::string(StartupFailedText) + "\n" + error.what(), "系统提示",
                     platform::DialogIcon::Error, platform::DialogButtons::Ok);
        return 1;
    }
}

}  // namespace vantrel::app
