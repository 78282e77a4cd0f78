#include "submit/local_submission.h"

#include <QtGlobal>
#include <exception>
#include <system_error>

#include "platform/clock.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "session/exam_audit.h"
#include "session/hand_in_record.h"
#include "session/main_bar_host.h"
#include "session/session_row_writes.h"
#include "submit/backup_lilun.h"
#include "submit/disk_submission.h"
#include "submit/file_steps.h"
#include "submit/final_word.h"
#include "submit/package_check.h"
#include "submit/unreadable_files.h"
#include "transfer/environment_export.h"
#include "transfer/package_name.h"

namespace vantrel::submit {

namespace fs = std::filesystem;

namespace {

// The answer package of the submission, built and proved; warning leads the final word.
struct ProvedPackage {
    bool usable = false;
    fs::path package;
    std::string warning;
};

ProvedPackage BuildAndProvePackage(app::AppContext& context) {
    app::MainBarHost& bar = BarOf(context);
    bar.StopClock();
    bar.ProgressWindow().SetStatus("本地交卷......");
    Advance(context, 10);

    const app::ExamSession& session = context.session;
    const std::string name = DiskPackageName(session, SubmissionTimeText(context.clock.Now()));
    const console::ExportReport report = console::exportenv(context, session.DirList, name);
    Advance(context, 20);

    const fs::path scratch = console::ScratchFolder(session);
    std::string result = "W";
    if (report.written) {
        checkResultZipF(context, report.package, scratch, result);
    }
    EmptyFolder(scratch);
    app::Audit(session, platform::lcHandIn(), "handin.package",
               {{"package", report.package.filename().string()},
                {"written", report.written ? "yes" : "no"},
                {"check", result}});
    if (result == "OK") {
        app::RecordHandInProved(session);
    }
    return {result == "OK", report.package,
            LeftOutFilesWarning(report.unreadableFiles, report.sameNameFiles)};
}

// The end of every route: a package that is not usable ends with the examinee told to call the
// invigilator; a usable one goes on to the disk step, which ends the client.
void FinishWithPackage(app::AppContext& context, const ProvedPackage& proved, bool networkSucceeded) {
    if (!proved.usable) {
        ShowFinalWord(context, proved.warning.empty() ? PackageFailedText
                                                      : proved.warning + "\r\n" + PackageFailedText);
        BarOf(context).closeapp();
        return;
    }
    diskjiaojuan(context, proved.package, proved.warning, true, networkSucceeded);
}

}  // namespace

void localjiaojuan1(app::AppContext& context, const std::string& note) {
    // Whoever asked last (the examinee, the console, the companion) while the clock's time-up submission
    // ran in the meantime finds it done: it stands, with its record.
    if (context.session.SubmissionStarted) {
        return;
    }
    app::MainBarHost& bar = BarOf(context);
    bar.StopClock();
    // A hand-in that a start found unfinished keeps the record of the examinee's own hand-in (its end time
    // and note): only its package is made now.
    if (!app::HandInUnfinished(context.session)) {
        try {
            app::RecordSubmissionInSessionRow(context, note);
        } catch (const std::exception& error) {
            // The answers are in the exam folders; the submission must not stop for the session row.
            qCWarning(platform::lcHandIn, "cannot record the submission in the session row: %s",
                      error.what());
        }
    }
    bar.HideAnswerWindow();
    bar.EnterSubmittedState();
    localjiaojuan(context);
    bar.ReleaseCloseGuard();
}

void localjiaojuan(app::AppContext& context) {
    if (context.session.SubmissionStarted) {
        return;  // the route runs once per process
    }
    context.session.SubmissionStarted = true;
    try {
        backupLilun(context);
    } catch (const std::exception&) {
        // The backup is a precaution; the package is what counts.
    }
    app::MainBarHost& bar = BarOf(context);
    app::SubmissionProgress& progress = bar.ProgressWindow();
    progress.SetHeading("正在交卷...");
    progress.SetStatus("正在保存结果，请勿做任何操作......");
    progress.SetPosition(0);
    Advance(context, 10);

    app::ExamSession& session = context.session;
    const bool network = session.ClientOnline && session.ClientWindow != 0;
    app::Audit(session, platform::lcHandIn(), "handin.started",
               {{"route", network ? "network" : "local"},
                {"answered", std::to_string(session.AnsweredCount)},
                {"remaining", std::to_string(session.ExamUseTime)}});
    if (!network) {
        flopyjiaojuan(context, NetworkFailedStatus);
        return;
    }
    // The companion client delivers the answer package itself: it is asked once the package exists and
    // has been proved, so what goes over the network is what the check passed.
    const ProvedPackage proved = BuildAndProvePackage(context);
    if (!proved.usable) {
        FinishWithPackage(context, proved, false);
        return;
    }
    // The companion client answers with NetworkSubmittedAnswer or NetworkFailedAnswer; one that is gone
    // (now, or while the answer is awaited) hands over to the package route as its failure would.
    session.NetworkSubmission = app::ExamSession::PendingNetworkSubmission{
        proved.package.string(), proved.warning, session.ClientWindow};
    bool posted = false;
    try {
        posted = context.messenger.PostMessage(session.ClientWindow, platform::ClientMessage, bar.BarHandle(),
                                               NetworkSubmitCommand);
    } catch (const std::exception&) {
        // The client is gone.
    }
    if (!posted) {
        ContinueAfterNetworkSubmission(context, NetworkFailedAnswer);
        return;
    }
    progress.SetStatus("正在进行网络交卷......");
    bar.ProcessPendingEvents();
}

bool ContinueAfterNetworkSubmission(app::AppContext& context, std::int64_t answer) {
    app::ExamSession& session = context.session;
    if (!session.NetworkSubmission || (answer != NetworkSubmittedAnswer && answer != NetworkFailedAnswer)) {
        return false;
    }
    const ProvedPackage proved{true, session.NetworkSubmission->package, session.NetworkSubmission->warning};
    session.NetworkSubmission.reset();
    app::Audit(session, platform::lcHandIn(), "handin.network",
               {{"package", fs::path(proved.package).filename().string()},
                {"delivered", answer == NetworkSubmittedAnswer ? "yes" : "no"}});
    if (answer == NetworkSubmittedAnswer) {
        BarOf(context).ProgressWindow().SetStatus("网络交卷成功......");
        Advance(context, 30);
    }
    FinishWithPackage(context, proved, answer == NetworkSubmittedAnswer);
    return true;
}

void flopyjiaojuan(app::AppContext& context, const std::string& status) {
    FinishWithPackage(context, BuildAndProvePackage(context), status != NetworkFailedStatus);
}

}  // namespace vantrel::submit
