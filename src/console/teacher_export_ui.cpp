// The console's two exports: an answer package to a folder of the invigilator's choice ("导出"), and the
// examinee's whole environment for another workstation ("换机导出").

#include <exception>
#include <system_error>

#include "console/answer_package_export.h"
#include "console/teacher.h"
#include "lockdown/process_control.h"
#include "services/date_time.h"
#include "services/path_lookup.h"
#include "services/service_error.h"
#include "session/session_row_writes.h"
#include "submit/checkresult.h"
#include "submit/package_check.h"
#include "submit/unreadable_files.h"
#include "transfer/environment_export.h"
#include "transfer/environment_transfer.h"
#include "transfer/package_name.h"

namespace vantrel::console {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;

std::string ExportedText(const std::string& ticket, const std::string& folder, const std::string& package) {
    return "证号为“" + ticket + "”的考试结果导出成功！\r\n保存的位置为：" + folder + "\r\n保存的文件名为：" +
           package;
}

}  // namespace

std::optional<std::string> Tteacher_form::CopyPackageToChosenFolder(
    const fs::path& package, bool trimTrailingSlash, const std::function<void(const fs::path& copy)>& check) {
    int attempts = 2;
    std::string folder;
    for (;;) {
        if (attempts <= 0) {
            Message("导出失败，请重新导出！", "系统提示", DialogIcon::Error);
        }
        const std::optional<std::string> chosen =
            context_.dialogs.BrowseFolder("请选择导出结果保存的位置", folder);
        if (!chosen) {
            return std::nullopt;
        }
        folder = *chosen;
        if (trimTrailingSlash && folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        std::error_code error;
        const std::uintmax_t size = fs::file_size(package, error);
        if (error || !HasRoomFor(folder, size)) {
            Message("选择的磁盘无效或磁盘空间不够！请重新选择。", "系统提示", DialogIcon::Error);
            --attempts;
            continue;
        }
        fs::path copy;
        try {
            copy = CopyIntoFolder(package, folder);
            if (check) {
                check(copy);
            }
        } catch (const std::exception&) {
            // A copy that failed its check cannot stand in for the package; it does not stay.
            if (!copy.empty()) {
                fs::remove(copy, error);
            }
            --attempts;
            continue;
        }
        return folder;
    }
}

void Tteacher_form::BitBtn12Click() {
    const app::ExamSession& s = context_.session;
    ExportTicket.clear();
    const std::vector<std::string> tickets =
        filterfilename(s.PaperStoreDir, [this] { host_.ProcessPendingEvents(); });
    QStringList lines;
    for (const std::string& ticket : tickets) {
        lines.append(QString::fromStdString(ticket));
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    ChooseTicket(tickets);
    if (ExportTicket.empty()) {
        return;
    }
    const std::string package = getnewfile(s.PaperStoreDir, ExportTicket);
    if (package.empty()) {
        return;
    }
    const std::optional<std::string> folder =
        CopyPackageToChosenFolder(fs::path(s.PaperStoreDir) / package, false, {});
    if (folder) {
        AuditAction("export package", {{"package", package}, {"folder", *folder}});
        Message(ExportedText(ExportTicket, *folder, package), "导出报告", DialogIcon::Information);
    }
}

void Tteacher_form::BitBtn7Click() {
    const app::ExamSession& s = context_.session;
    if (!Ask("请关闭所有打开的考试文件，否则可能导致操作失败！\r\n要开始进行导出操作吗？", "系统提示")) {
        return;
    }
    const std::string name = submit::DiskPackageName(s, submit::SubmissionTimeText(NowDateTime()));
    std::string report;
    try {
        report = submit::checkresult(context_, s.PaperFileList, s.DirList);
        app::WriteSessionRow(app::OpenSessionRow(context_),
                             [](db::Query& row) { row.SetField("allowflag", std::string("1")); });
    } catch (const std::exception& error) {
        Message(std::string("无法读取考试数据库，导出未进行！\r\n") + error.what(), "数据错误",
                DialogIcon::Error);
        return;
    }
    // Recorded first, so that the package carries it.
    AuditAction("move export", {{"package", name}});
    const ExportReport exported = exportenv(context_, s.DirList, name);
    if (!exported.written) {
        return;  // the export told the invigilator why
    }
    // The examinee's folders are deleted after the export: what is not in the package would be lost.
    const std::string leftOut = submit::LeftOutFilesWarning(exported.unreadableFiles, exported.sameNameFiles);
    if (!leftOut.empty() &&
        !Ask(leftOut + "\r\n继续导出将删除本机的考试环境，这些文件将会丢失！要继续吗？", "系统提示")) {
        return;
    }
    // The examinee's folders go only once a checked copy of the package lies in the chosen folder, which
    // must not be one of the folders that go.
    const std::optional<std::string> folder =
        CopyPackageToChosenFolder(exported.package, true, [&](const fs::path& copy) {
            for (const fs::path& doomed :
                 {fs::path(s.StudentDir), fs::path(s.ExamInfDir), ScratchFolder(s)}) {
                if (!doomed.empty() && IsSameOrInside(copy, doomed)) {
                    Message("不能保存到考试环境的文件夹中，请选择其他位置！", "系统提示",
                            DialogIcon::Warning);
                    throw ServiceError("the copy would be deleted with the environment: " + copy.string());
                }
            }
            std::string result;
            submit::checkResultZipF(context_, copy, ScratchFolder(s), result);
            std::error_code ignored;
            fs::remove_all(ScratchFolder(s), ignored);
            if (result != "OK") {
                throw ServiceError("the copied package does not hold the examinee's environment: " +
                                   copy.string());
            }
        });
    if (!folder) {
        return;
    }

    AuditAction("move export copied", {{"package", name}, {"folder", *folder}});
    PostToClient(0, 25);
    try {
        lockdown::killoffice(context_.mayEndProcess);
        host_.StopClock();
        host_.HideAnswerWindow();
        CloseAnswerDatabase();
        DeleteEnvironment(s);
    } catch (const std::exception&) {
        // The package is safe in the chosen folder; the workstation is cleared by the next "清空".
    }
    Message(report + "\r\n" + ExportedText(s.ExamineeId, *folder, name), "导出报告", DialogIcon::Information);
    PostToClient(host_.BarHandle(), 25);
    PostToClient(host_.BarHandle(), 1);
    accept();
    host_.Terminate();
}

}  // namespace vantrel::console
