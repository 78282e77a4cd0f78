#include "app/program_run_ui.h"

#include <QApplication>
#include <exception>
#include <memory>

#include "answer/Ushowtimu.h"
#include "app/main.h"
#include "app/splash.h"
#include "lockdown/UFrmshowUsbHint.h"
#include "lockdown/ueject.h"
#include "login/load.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/instance_lock.h"
#include "platform/messenger.h"

namespace vantrel::app {

namespace {

int Run(platform::Dialogs& dialogs, const std::function<void(QWidget*)>& dialogsParent) {
    auto instanceLock = platform::InstanceLock::TryAcquire("Vantrel");
    if (!instanceLock) {
        dialogs.Show(AlreadyRunningText, "系统提示", platform::DialogIcon::None, platform::DialogButtons::Ok);
        return 0;
    }

    auto splash = std::make_unique<Tsplash_form>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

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

    Tksmainform mainBar(context);
    if (dialogsParent) {
        dialogsParent(&mainBar);
    }
    mainBar.FormCreate();
    answer::TFUshowtimu viewer(context);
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
