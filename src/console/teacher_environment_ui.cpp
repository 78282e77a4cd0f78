// The console's environment commands: clearing the workstation and importing an environment from another
// workstation.

#include <QApplication>
#include <exception>
#include <system_error>

#include "console/teacher.h"
#include "lockdown/process_control.h"
#include "services/date_time.h"
#include "transfer/environment_export.h"
#include "transfer/environment_import.h"
#include "transfer/environment_transfer.h"
#include "transfer/package_name.h"

namespace vantrel::console {
namespace {

using platform::DialogIcon;

// Shown both before an import and before clearing, because files an examinee still has open can
// keep the environment's folders from being replaced or deleted.
constexpr const char* CloseFilesWarning = "请关闭所有打开的考试文件，否则可能导致操作失败！";

}  // namespace

void Tteacher_form::BitBtn11Click() {
    if (Ask("本操作将会删除本机的当前考试环境！\r\n真的要进行导入操作吗？", "系统提示")) {
        importenv(CloseFilesWarning);
    }
}

// The warning is shown before the file dialog; cancelling the dialog returns with nothing
// unpacked, recorded or changed.
void Tteacher_form::importenv(const std::string& warning) {
    const app::ExamSession& s = context_.session;
    Message(warning, "系统提示", DialogIcon::Warning);
    const std::optional<std::string> package =
        context_.dialogs.ChooseFileToOpen("请选择要导入的数据文件：", "压缩文档|*.zip|所有文件|*.*");
    if (!package) {
        return;
    }
    // The package is untrusted: it is unpacked and checked before anything on the workstation changes.
    InstallUnpacked(UnpackEnvironment(s, *package), "import",
                    {"package", std::filesystem::path(*package).filename().string()}, "数据导入成功！");
}

// Refused packages are recorded, beeped and reported before the clock or the database is touched,
// so a bad package leaves the exam running as it was.
void Tteacher_form::InstallUnpacked(EnvironmentCheck check, const std::string& what, const AuditValue& source,
                                    const std::string& successText) {
    const app::ExamSession& s = context_.session;
    switch (check) {
        case EnvironmentCheck::Usable:
            break;
        case EnvironmentCheck::Invalid:
            AuditAction(what + " refused", {source, {"reason", "invalid"}});
            QApplication::beep();
            Message("数据文件无效！", "数据错误", DialogIcon::Error);
            return;
        case EnvironmentCheck::OtherExam:
            AuditAction(what + " refused", {source, {"reason", "another exam"}});
            QApplication::beep();
            Message("非本届考试数据！", "数据错误", DialogIcon::Error);
            return;
    }
    // Remembered so that every path that gives up can restart the clock only if it had been
    // running.
    const bool clockWasRunning = host_.ClockRunning();
    host_.StopClock();
    // Installation needs the answer database closed; if it cannot be closed, the unpacked scratch
    // folder is thrown away and the database reopened, leaving the workstation as before.
    if (!CloseAnswerDatabase()) {
        QApplication::beep();
        Message("请先退出考试，再进行导入", "数据错误", DialogIcon::Error);
        std::error_code ignored;
        std::filesystem::remove_all(ScratchFolder(s), ignored);
        ReopenAnswerDatabase(clockWasRunning);
        return;
    }
    try {
        InstallEnvironment(s);
    } catch (const std::exception& error) {
        AuditAction(what + " failed", {source, {"error", error.what()}});
        Message(std::string("数据导入失败，本机考试环境未改变！\r\n") + error.what(), "文件错误",
                DialogIcon::Error);
        ReopenAnswerDatabase(clockWasRunning);
        return;
    }
    // Written to the trail that came with the environment, which goes on here.
    AuditAction(what, {source});
    Message(successText, "系统信息", DialogIcon::Information);
    // After a successful installation the console closes and the program ends, so nothing keeps
    // running on the replaced environment.
    accept();
    host_.closeapp();
}

void Tteacher_form::BitBtn4Click() {
    const app::ExamSession& s = context_.session;
    if (!Ask("清空环境将会删除本机的当前考试环境，\r\n确实要初始化吗？", "系统提示")) {
        return;
    }
    // Recorded before the backup below is exported, so the backup is written after the clear was
    // logged.
    AuditAction("clear");
    Message(CloseFilesWarning, "系统提示", DialogIcon::Warning);
    try {
        lockdown::killoffice(context_.mayEndProcess);
        lockdown::killapps(context_.mayEndProcess);
    } catch (const std::exception&) {
        // Files still open show themselves when the folders cannot be deleted.
    }
    const bool clockWasRunning = host_.ClockRunning();
    host_.StopClock();
    host_.HideAnswerWindow();
    const bool wasOpen = context_.sessionDb.IsOpen();
    // A database that was never open counts as disconnected, so CloseAnswerDatabase is only called
    // when there is something to close.
    const bool disconnected = !wasOpen || CloseAnswerDatabase();

    // A backup of the current environment is exported before anything is deleted, named with the
    // current submission time.
    const ExportReport backup = exportenv(
        context_, s.DirList, submit::BackupPackageName(s, submit::SubmissionTimeText(NowDateTime())));
    // Any doubt about the backup (database still open, no package, unreadable or same-named files
    // left out) lets the invigilator stop; stopping reopens the database only if it had been open.
    if (!disconnected || !backup.written || !backup.unreadableFiles.empty() ||
        !backup.sameNameFiles.empty()) {
        if (!Ask("对当前考试环境备份失败！要继续清空考试环境吗？", "系统提示")) {
            if (wasOpen) {
                ReopenAnswerDatabase(clockWasRunning);
            }
            return;
        }
    }
    DeleteEnvironment(s);
    std::error_code ignored;
    // Folders that survive DeleteEnvironment are taken as a sign that files were still open, so
    // the program keeps running instead of exiting.
    if (std::filesystem::exists(s.StudentDir, ignored) || std::filesystem::exists(s.ExamInfDir, ignored)) {
        Message("考试文件可能没有关闭，清空考试环境失败！", "文件错误", DialogIcon::Error);
        return;
    }
    Message("清空考试环境成功，系统将退出！", "系统信息", DialogIcon::Information);
    accept();
    host_.closeapp();
}

}  // namespace vantrel::console
