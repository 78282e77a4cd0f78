/*
 * Prepares and starts the warning program and closes its window. WarningLineBreaks makes the
 * message a single argument, StartWarningProgram launches the program from the client's folder
 * without waiting, and CloseWarningWindow posts WM_CLOSE to a window found by its class.
 */
#include "session/warning_program.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <exception>

#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/string_utils.h"

namespace vantrel::app {

std::string WarningLineBreaks(const std::string& text) {
    // CR is replaced before LF is dropped, so "a\r\nb" becomes "a@@@@@@b", while a lone "\n"
    // vanishes and leaves no break.
    return ReplaceAll(ReplaceAll(text, "\r", WarningLineBreak), "\n", "");
}

bool StartWarningProgram(const std::filesystem::path& programDir, const std::string& text,
                         std::int64_t* pid) {
    const QString program = QString::fromStdString((programDir / WarningProgramFile).string());
    qint64 started = 0;
    if (!QProcess::startDetached(program, QStringList{QString::fromStdString(text)}, QString(), &started)) {
        return false;
    }
    // The process id is written only after a successful start; a failed start leaves *pid
    // untouched.
    if (pid != nullptr) {
        *pid = started;
    }
    return true;
}

void CloseWarningWindow(platform::Messenger& messenger) {
    try {
        const platform::WindowHandle window = messenger.FindWindow(WarningWindowClass);
        // A zero handle means no warning window is open, so nothing is posted.
        if (window != 0) {
            messenger.PostMessage(window, platform::WM_CLOSE, 0, 0);
        }
    } catch (const std::exception&) {
        // The message folder went away: there is no warning window to close.
    }
}

}  // namespace vantrel::app
