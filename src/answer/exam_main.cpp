#include "answer/exam_main.h"

#include <exception>

#include "answer/paper_assembly.h"
#include "app/main.h"
#include "app/paper_bank.h"
#include "lockdown/process_control.h"
#include "platform/dialogs.h"
#include "platform/messenger.h"
#include "platform/window_message.h"

namespace vantrel::answer {

namespace {

using platform::DialogButtons;
using platform::DialogIcon;

AssemblyServices WithDefaults(AssemblyServices services, const app::AppContext& context) {
    if (!services.random) {
        services.random = ClockSeededRandom();
    }
    if (!services.closeApplications) {
        services.closeApplications = [mayEnd = context.mayEndProcess] {
            lockdown::killoffice(mayEnd);
            lockdown::killapps(mayEnd);
        };
    }
    return services;
}

// The decrypted paper bank must not outlive assembly, also when assembly fails.
class PaperBankRelease {
  public:
    explicit PaperBankRelease(app::ExamSession& session) : session_(session) {}
    ~PaperBankRelease() {
        try {
            app::clear_paper(session_);
        } catch (const std::exception&) {
            // the bank is unpacked again whenever it is needed; an error here must not hide another
        }
    }
    PaperBankRelease(const PaperBankRelease&) = delete;
    PaperBankRelease& operator=(const PaperBankRelease&) = delete;

  private:
    app::ExamSession& session_;
};

}  // namespace

Texam_form::Texam_form(app::AppContext& context, app::Tksmainform& mainBar)
    : Texam_form(context, mainBar, AssemblyServices{}) {}

Texam_form::Texam_form(app::AppContext& context, app::Tksmainform& mainBar, AssemblyServices services)
    : QWidget(nullptr, Qt::Window),
      context_(context),
      mainBar_(mainBar),
      services_(WithDefaults(std::move(services), context)) {
    setWindowTitle(QStringLiteral("考试界面"));
    Label2 = new QLabel(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    FormCreate();
}

Texam_form::~Texam_form() = default;

void Texam_form::FormCreate() {
    app::ExamSession& session = context_.session;
    const auto adocon = context_.sessionDb.adocon();

    CurrentGroupIndex = 1;
    FirstShowDone = false;
    FirstGroupPending = true;

    PaperBankRelease release(session);
    OpenPaperBank(session);
    if (session.ClientWindow != 0) {
        context_.messenger.PostMessage(session.ClientWindow, platform::ClientMessage, mainBar_.BarHandle(),
                                       0);
    }

    const StoredPaper stored = ReadStoredPaper(adocon);
    FreshPaper = stored.FreshPaper;
    if (!FreshPaper && session.HdMethod == "2") {
        session.PaperFileList = loadfiletimelist(adocon);
    }
    if (FreshPaper && (session.HdMethod == "1" || session.HdMethod == "2")) {
        drawpaper(session, session.PaperPwd, services_.random);
    }

    const PaperGroups groups = RecordPaperGroups(session, adocon, stored, services_.random);
    RequiredList = groups.RequiredList;
    OptionalList = groups.OptionalList;
    OperationList = groups.OperationList;
    RequiredRowHidden = groups.RequiredRowHidden;
    OptionalRowHidden = groups.OptionalRowHidden;

    if (FreshPaper) {
        const FolderPreparation folder =
            PrepareExamineeFolder(session, adocon, OperationList, services_.closeApplications);
        ReportUnmarkedFiles(folder.UnmarkedFiles);
        if (folder.PaperBankMissing) {
            context_.dialogs.Show("无试卷库！请重新启动考试系统。", "输入错误", DialogIcon::Error,
                                  DialogButtons::Ok);
            mainBar_.closeapp();
        }
    }

    countanswers();
    Label2->setText(QString::fromStdString(session.StudentDir));
    Timer1->stop();

    Table1 = std::make_unique<db::Query>(adocon);
    Table1->OpenTable("Tresults", "fiid ASC");

    try {
        makegroupbar();
    } catch (const std::exception&) {
        ReportPaperDataError();
    }
    try {
        loadpaper();
    } catch (const std::exception&) {
        ReportPaperDataError();
    }
    SavedListIndex = {0, 0, 0};
}

void Texam_form::countanswers() {
    const app::ExamSession& session = context_.session;
    const auto adocon = context_.sessionDb.adocon();
    RequiredAnswered = CountAnswered(adocon, RequiredList);
    OptionalAnswered = CountAnswered(adocon, OptionalList);
    RequiredUnanswered = session.RequiredCount - RequiredAnswered;
    OptionalUnanswered = session.OptionalMustCount - OptionalAnswered;
    context_.session.RemainingCount = RequiredUnanswered + OptionalUnanswered;
    context_.session.AnsweredCount = RequiredAnswered + OptionalAnswered;
    showcounts();
}

// Forms the question list of the paper and reads which groups it has; the group buttons are made from
// GroupTypes.
void Texam_form::makegroupbar() {
    GroupCount = 0;
    PaperQuestionList = JoinPaperQuestionList(RequiredList, OptionalList, OperationList);
    GroupTypes = ReadGroupTypes(context_.session, PaperQuestionList);
    GroupCount = static_cast<int>(GroupTypes.size());
}

void Texam_form::loadpaper() {
    QuestionTable.clear();
    OperationCount = 0;
    LoadedPaper paper = answer::loadpaper(context_.session, *Table1, PaperQuestionList);
    QuestionTable = std::move(paper.Entries);
    OperationCount = paper.OperationCount;
}

void Texam_form::ReportPaperDataError() {
    if (!closeRequested_) {
        context_.dialogs.Show("试卷数据错误,请与监考联系", "系统信息", DialogIcon::None, DialogButtons::Ok);
    }
    closeRequested_ = true;
    close();
}

void Texam_form::ReportUnmarkedFiles(const std::vector<marks::UnmarkedFile>& files) {
    if (!files.empty()) {
        context_.dialogs.Show(marks::UnmarkedFilesMessage(files), marks::UnmarkedFilesCaption,
                              DialogIcon::Error, DialogButtons::Ok);
    }
}

}  // namespace vantrel::answer
