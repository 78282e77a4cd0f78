// The client's entry: one instance per user, the splash while the start-up sequence runs, the long-lived
// windows, then the event loop until the application is asked to end. No command-line options are read.
#include <QApplication>

#include "answer/Ushowtimu.h"
#include "app/main.h"
#include "app/splash.h"
#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/ueject.h"
#include "login/load.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/instance_lock.h"
#include "platform/messenger.h"
#include "platform/qt_dialogs.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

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

    app::Tksmainform mainBar(context);
    dialogs.SetParent(&mainBar);
    mainBar.FormCreate();
    answer::TFUshowtimu viewer(context, mainBar);
    mainBar.Viewer = &viewer;
    lockdown::TFrmshowUsbHint usbHint;
    lockdown::TFrmAutoEject deviceWindow(context);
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
