// The client's entry: one instance per user, the splash while the start-up sequence runs, the long-lived
// windows, then the event loop until the application is asked to end. No command-line options are read.
#include <QApplication>
#include <QSessionManager>
#include <functional>

#include "answer/Ushowtimu.h"
#include "app/main.h"
#include "app/splash.h"
#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/ueject.h"
#include "login/load.h"
#include "platform/clock.h"
#include "platform/desktop_registry.h"
#include "platform/drives.h"
#include "platform/instance_lock.h"
#include "platform/messenger.h"
#include "platform/qt_dialogs.h"
#include "platform/registry.h"
#include "platform/service_control.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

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
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [&](QSessionManager&) { onEndOfSession(); });

    platform::QtDialogs dialogs;
    auto instanceLock = platform::InstanceLock::TryAcquire("Vantrel");
    if (!instanceLock) {
        dialogs.Show("考试系统已运行", "系统提示", platform::DialogIcon::None, platform::DialogButtons::Ok);
        return 0;
    }

    auto splash = std::make_unique<app::Tsplash_form>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    if (endedBeforeStart) {
        return 0;
    }

    app::ExamSession session;
    app::SessionDatabase sessionDb;
    platform::SteadyClock clock;
    const platform::Drives drives = platform::Drives::FromEnvironment();
    platform::Messenger messenger;
    app::AppContext context{session,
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

    app::Tksmainform mainBar(context);
    // Asked during the start-up: besides the bar's ending, every event loop the start-up still opens (the
    // invigilator console of a stored exam, a question) returns at once instead of holding the program.
    endSession = [&mainBar] {
        mainBar.WMQueryEndSession();
        QCoreApplication::exit(0);
    };
    dialogs.SetParent(&mainBar);
    mainBar.FormCreate();
    answer::TFUshowtimu viewer(context);
    mainBar.Viewer = &viewer;
    lockdown::TFrmshowUsbHint usbHint;
    lockdown::TFrmAutoEject deviceWindow(context);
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
    return QApplication::exec();
}
