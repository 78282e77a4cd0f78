// The client's entry: the application and its message boxes; RunClient does the rest. No command-line
// options are read.
#include <QApplication>

#include "app/program_run_ui.h"
#include "platform/journal_log_handler.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_translations.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    // What happens goes to the system journal where one runs, to standard error otherwise.
    platform::InstallLogHandler();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallChineseQtTexts(application);

    platform::QtDialogs dialogs;
    return app::RunClient(dialogs, [&dialogs](QWidget* parent) { dialogs.SetParent(parent); });
}
