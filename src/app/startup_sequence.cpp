/*
 * Runs the client's start-up as one linear sequence on a StartupRun object that holds the context,
 * its session and the host. Each step fills the shared ExamSession before the next reads it: drive
 * settings and folder layout, the unpacked paper package, the deciphered configuration, the paper
 * bank, the answer database and its stored row, then lockdown and the login. Steps that can fail
 * return an outcome that stops Run at once: Fatal ends the client through the host's Terminate,
 * and CloseWith through closeapp. Any exception that escapes Run is turned into a Fatal by
 * RunStartupSequence.
 */
#include "app/startup_sequence.h"

#include <system_error>

#include "app/drive_settings.h"
#include "app/exam_configuration.h"
#include "db/db_error.h"
#include "lockdown/checkenv.h"
#include "lockdown/denyusb.h"
#include "lockdown/donetwork.h"
#include "marks/comment_reg_item.h"
#include "paper/paper_bank.h"
#include "paper/paper_file_list.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_attributes.h"
#include "platform/local_address.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/archive.h"
#include "services/file_io.h"
#include "services/service_error.h"
#include "services/shell_file_op.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "session/exam_audit.h"
#include "session/session_database.h"

namespace vantrel::app {

namespace fs = std::filesystem;
using platform::DialogButtons;
using platform::DialogIcon;

namespace {

class StartupRun {
  public:
    // Holds references only, so the context and the host must outlive the run.
    StartupRun(AppContext& context, StartupHost& host) : c_(context), s_(context.session), host_(host) {}

    StartupOutcome Run() {
        // The reset must come first: ReadMaskFileList later deciphers with the TextCipherKey set
        // here.
        ResetSessionState();
        WaitOneSecond();
        ReadDriveSettings(s_, c_.programDir, c_.drives);
        // The folder layout is built before PrepareFolders creates or clears any folder, since
        // both work on the same session paths.
        BuildFolderLayout(s_, c_.programDir);
        PrepareFolders();
        Audit(s_, platform::lcStartup(), "startup",
              {{"version", VANTREL_VERSION}, {"drive", s_.ExamDriveLetter + " " + s_.ExamDrive}});

        // A missing package is fatal but leaves the work folder as it is (last argument false);
        // the configuration and version failures below pass true and clear what was unpacked.
        if (!fs::exists(PaperPackagePath(s_))) {
            return Fatal("系统环境中没有试卷", "系统提示", DialogIcon::Information, false);
        }
        try {
            UnzipAll(PaperPackagePath(s_), s_.WorkDir);
        } catch (const std::exception&) {
            return Fatal("试卷文件解包错误", "数据错误", DialogIcon::Error, false);
        }
        if (auto outcome = ReadConfiguration()) {
            return *outcome;
        }
        if (s_.PaperVersion != ExpectedPaperVersion) {
            return Fatal("系统版本与试卷版本不符！", "版本错误", DialogIcon::Error, true);
        }
        if (s_.EnvY.empty()) {
            return Fatal("试卷配置文件不完整", "数据错误", DialogIcon::Error, true);
        }

        AnnounceToClient();
        // The number field is left blank: eleven spaces, then an ideographic space (U+3000) before
        // the name label.
        host_.SetIdentityText("证号：" + std::string(11, ' ') + "\u3000姓名：");
        // The database is only configured here; it is opened in OpenAnswerDatabase, after the file
        // at this same path has been copied in.
        c_.sessionDb.Configure(fs::path(s_.ExamInfDir) / PaperDbName, s_.EnvZ);
        if (auto outcome = ConnectPaperBank()) {
            return *outcome;
        }
        protectfile(s_, true);
        if (auto outcome = OpenAnswerDatabase()) {
            return *outcome;
        }
        if (auto outcome = ResumeSession()) {
            return *outcome;
        }
        // The control database is removed only after the session has been resumed; on the next
        // start ConnectPaperBank finds it absent and runs ex_paper again.
        DeleteIgnoringErrors(ControlDbPath(s_).string());
        return ApplyLockdownAndShowLogin();
    }

  private:
    void ResetSessionState() {
        s_.AnswerWindowActive = true;
        s_.UsbBlocked = false;
        s_.TheoryDirty = false;
        s_.TextCipherKey = TextCipherKeyValue;
        s_.EncryptFlag = 0;
        s_.CheckpointCountdown = 35;
        // StartTick is kept in whole seconds: a tick count of 123456 ms gives 123.
        s_.StartTick = static_cast<std::int64_t>(c_.clock.TickCountMs() / 1000);
        s_.LocalAddress = platform::FirstIPv4Address();
        host_.DisableClock();
        // LoginState starts as "0"; ApplyLockdownAndShowLogin opens the console only when it reads
        // "1" by then.
        s_.LoginState = "0";
        s_.ClientOnline = false;
        s_.ResumeGranted = false;
        host_.ArmCloseGuard();
        host_.PlaceAtTopCentre();
        s_.PendingNotice.clear();
        s_.SessionName.clear();
        s_.ExamRoom.clear();
    }

    // A fixed pause by polling the tick count; nothing else runs meanwhile.
    void WaitOneSecond() {
        // Sleeps in 10 ms steps until the tick count shows that at least 1000 ms have passed.
        const std::uint64_t start = c_.clock.TickCountMs();
        while (c_.clock.TickCountMs() - start < 1000) {
            c_.clock.Sleep(10);
        }
    }

    // Folders are created one level deep: a missing parent is not created. Failures are ignored here and
    // show up at the first step that needs the folder.
    static void CreateFolder(const std::string& folder) {
        std::error_code ignored;
        fs::create_directory(folder, ignored);
    }

    static void DeleteIgnoringErrors(const std::string& path) {
        std::error_code ignored;
        // An absent path is skipped before ShellFileOp, and a failed delete is swallowed, so
        // callers never receive an error from here.
        if (!fs::exists(path, ignored)) {
            return;
        }
        try {
            ShellFileOp(path, "", FileOpDelete);
        } catch (const ServiceError&) {
        }
    }

    // An installed program folder is read-only; its working folder is then a link to a writable folder
    // elsewhere. Such a link stays and only what it holds is deleted.
    static void ClearWorkFolder(const std::string& folder) {
        std::error_code ignored;
        // A failed link check counts as not a link, so the whole folder is deleted.
        if (!fs::is_symlink(folder, ignored)) {
            DeleteIgnoringErrors(folder);
            return;
        }
        try {
            ShellFileOp((fs::path(folder) / "*.*").string(), "", FileOpDelete);
        } catch (const ServiceError&) {
            // what cannot be deleted is overwritten by the unpacked package or stays beside it
        }
    }

    void PrepareFolders() {
        CreateFolder(s_.PaperStoreDir);
        platform::SetHidden(s_.PaperStoreDir);
        // The work folder is cleared before it is recreated, so the package unpacks into an empty
        // folder or an emptied link target.
        ClearWorkFolder(s_.WorkDir);
        CreateFolder(s_.WorkDir);
        platform::SetHidden(s_.WorkDir);
        CreateFolder(s_.StudentDir);
        CreateFolder(s_.ExamInfDir);
        platform::SetHidden(s_.ExamInfDir);
    }

  public:
    // Public because RunStartupSequence also calls it for exceptions that escape Run. It audits,
    // shows the message, optionally clears the work folder and only then terminates, so the
    // message is seen before the client ends.
    StartupOutcome Fatal(const std::string& text, const char* caption, DialogIcon icon, bool deleteWorkDir) {
        Audit(s_, platform::lcStartup(), "startup.failed", {{"message", text}});
        c_.dialogs.Show(text, caption, icon, DialogButtons::Ok);
        if (deleteWorkDir) {
            ClearWorkFolder(s_.WorkDir);
        }
        host_.Terminate();
        return StartupOutcome::Terminated;
    }

  private:
    // Unlike Fatal, it never clears the work folder and ends through closeapp, the orderly exit;
    // it is used for the failures of the answer and paper databases.
    StartupOutcome CloseWith(const std::string& text) {
        Audit(s_, platform::lcStartup(), "startup.failed", {{"message", text}});
        c_.dialogs.Show(text, "数据错误", DialogIcon::Error, DialogButtons::Ok);
        host_.closeapp();
        return StartupOutcome::Closed;
    }

    // The configuration is deciphered into a plain file that lives only until it has been read. A package
    // without a readable configuration cannot run: the client stops and says so.
    std::optional<StartupOutcome> ReadConfiguration() {
        const fs::path plain = fs::path(s_.WorkDir) / ConfigPlainFileName;
        // The plain file is removed on both paths, after a successful read and after a failure, so
        // it does not stay in the work folder.
        try {
            WordKeyDecryptFile(fs::path(s_.WorkDir) / ConfigFileName, plain, ConfigStartKey());
            ReadExamConfiguration(s_, plain);
        } catch (const std::exception& e) {
            std::error_code ignored;
            fs::remove(plain, ignored);
            return Fatal(std::string("试卷配置文件无法读取：") + e.what(), "数据错误", DialogIcon::Error,
                         true);
        }
        std::error_code ignored;
        fs::remove(plain, ignored);
        return std::nullopt;
    }

    void AnnounceToClient() {
        s_.AbsentFlag.clear();
        s_.ExamineeId.clear();
        // A window handle of 0 means no client was found, and nothing is posted.
        s_.ClientWindow = c_.messenger.FindWindow(ClientWindowClass);
        if (s_.ClientWindow != 0) {
            c_.messenger.PostMessage(s_.ClientWindow, platform::ClientMessage, host_.BarHandle(), 0);
        }
    }

    std::optional<StartupOutcome> ConnectPaperBank() {
        if (!fs::exists(ControlDbPath(s_))) {
            try {
                ex_paper(s_);
            } catch (const std::exception&) {
                // A failure here is fatal without clearing the work folder, like a failed unpack.
                return Fatal("试卷文件解包错误", "数据错误", DialogIcon::Error, false);
            }
        }
        setconpaper(s_);
        return std::nullopt;
    }

    // The answer database is copied from the package only once: later starts find the stored session.
    std::optional<StartupOutcome> OpenAnswerDatabase() {
        const fs::path answers = fs::path(s_.ExamInfDir) / PaperDbName;
        if (!fs::exists(answers)) {
            try {
                ShellFileOp((fs::path(s_.WorkDir) / PaperDbName).string(), answers.string(), FileOpCopy);
                // The copy is the examinee's database from now on: a power cut must not leave it torn.
                SyncToDisk(answers);
            } catch (const ServiceError&) {
                return CloseWith("考生答案库创建失败");
            }
        }
        host_.ProcessPendingEvents();
        try {
            c_.sessionDb.Open();
        } catch (const std::exception&) {
            return CloseWith("考生答案库连接错误");
        }
        return std::nullopt;
    }

    std::optional<StartupOutcome> ResumeSession() {
        // Zeroed before the row is loaded, so it stays 0 unless LoadSessionRow sets it.
        s_.ExamUseTime = 0;
        try {
            LoadSessionRow(s_, c_.sessionDb);
            ReadMaskFileList();
        } catch (const std::exception& e) {
            return CloseWith(std::string("考生答案库读取错误：") + e.what());
        }
        // The paper file list is looked up only when PaperPwd is non-empty at this point.
        if (!s_.PaperPwd.empty()) {
            try {
                LookUpPaperFileList(s_);
            } catch (const std::exception& e) {
                return CloseWith(std::string("试卷库读取错误：") + e.what());
            }
        }
        return std::nullopt;
    }

    void ReadMaskFileList() {
        db::Query& row = c_.sessionDb.ADOQy1();
        // An empty result or a null info field leaves MaskFileList unchanged.
        if (row.Eof() || row.FieldByName("info").IsNull()) {
            return;
        }
        try {
            s_.MaskFileList = DecipherStoredText(row.FieldByName("info").AsString(), s_.TextCipherKey);
        } catch (const ServiceError&) {
            // an unreadable list keeps the value it had
        }
    }

    StartupOutcome ApplyLockdownAndShowLogin() {
        s_.RequiredApps = lockdown::checkenv(s_.AppList, c_.registry);
        // A non-empty result asks whether to continue; No ends through closeapp with the outcome
        // Closed, and Yes goes on to the lockdown.
        if (!s_.RequiredApps.empty()) {
            auto answer = c_.dialogs.Show("考试所需的应用程序 " + s_.RequiredApps +
                                              " 可能没有安装！\r\n建议更换机器！" + "\r\n\r\n是否继续考试？",
                                          "系统提示", DialogIcon::Question, DialogButtons::YesNo);
            if (answer == platform::DialogResult::No) {
                host_.closeapp();
                return StartupOutcome::Closed;
            }
        }
        if (s_.ShutNetFlag == 1) {
            lockdown::donetwork(false, c_.services);
            Audit(s_, platform::lcLockdown(), "services.stopped",
                  {{"services", c_.services != nullptr ? "file sharing" : "none (no service manager)"}});
        }
        if (s_.ShutUsbFlag == 1) {
            lockdown::denyusb(s_);
            // The client is notified only when AnnounceToClient found its window.
            if (s_.ClientWindow != 0) {
                c_.messenger.PostMessage(s_.ClientWindow, platform::ClientMessage, 1, 27);
            }
        }
        // Applies only to paper type "1" and only when the context has a registry.
        if (s_.PaperType == "1" && c_.registry != nullptr) {
            try {
                marks::delCommentRegItem(*c_.registry, marks::PropertySheetHandlersKey,
                                         marks::SummaryPageHandler);
            } catch (const std::exception&) {
                // The page stays visible; the marks are written all the same.
            }
        }
        host_.ShowLoginWindow();
        if (s_.LoginState == "1") {
            host_.ClickConsoleButton();
            return StartupOutcome::ConsoleOpened;
        }
        return StartupOutcome::LoginShown;
    }

    // References into the caller's context; s_ is context.session.
    AppContext& c_;
    ExamSession& s_;
    StartupHost& host_;
};

}  // namespace

StartupOutcome RunStartupSequence(AppContext& context, StartupHost& host) {
    StartupRun run(context, host);
    try {
        return run.Run();
    } catch (const std::exception& error) {
        // Unlike the configuration failures, this path keeps the work folder (last argument
        // false).
        return run.Fatal(std::string(StartupFailedText) + "\n" + error.what(), "系统提示", DialogIcon::Error,
                         false);
    }
}

}  // namespace vantrel::app
