/*
 * Runs the answer window. On creation it opens the paper bank, draws or reloads the paper, builds
 * one button per question group and loads the questions. A group button filters the Tresults view
 * Table1 to its Fitype and refills the question list, and a selection in that list rebuilds the
 * answer panel for the question's type. The panels store through Stored, which refreshes the list
 * caption or restores the controls on failure; countanswers then recounts from the database and
 * reports to the companion client. CurrentQNo, CurrentGroup and Table1's filter are shared by
 * every handler. Hiding stops the typing time, and closing is refused.
 */
#include "answer/exam_main.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QUrl>
#include <algorithm>
#include <exception>

#include "answer/Ushowtimu.h"
#include "answer/answer_controls_ui.h"
#include "answer/answer_formats.h"
#include "answer/answer_groups.h"
#include "answer/answer_store.h"
#include "answer/first_show_fit.h"
#include "answer/paper_assembly.h"
#include "answer/question_captions.h"
#include "answer/question_list_ui.h"
#include "answer/write_path.h"
#include "lockdown/process_control.h"
#include "paper/paper_bank.h"
#include "platform/dialogs.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/string_utils.h"
#include "session/exam_audit.h"
#include "submit/backup_lilun.h"
#include "submit/client_link.h"

namespace vantrel::answer {

namespace {

// The number of questions in a comma-separated list of question numbers.
std::size_t ListCount(const std::string& list) {
    std::size_t count = 0;
    for (const std::string& item : SplitTerminatedList(list + ",", ',')) {
        // Only non-empty items are counted.
        count += item.empty() ? 0 : 1;
    }
    return count;
}

using platform::DialogButtons;
using platform::DialogIcon;

// Also shown after the caption of a question that could not be loaded.
constexpr const char* PaperDataErrorText = "试卷数据错误,请与监考联系";
// Shown when the database refuses an answer; the cause follows on a second line.
constexpr const char* AnswerNotStoredText = "答案保存失败，请与监考联系";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

AssemblyServices WithDefaults(AssemblyServices services, const app::AppContext& context) {
    // Services passed in are kept. Only the missing ones are filled in: the clock-seeded random
    // source, and the lockdown closing calls given mayEndProcess.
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

// Sets the caption colour of the group buttons: red for the current group and black for the
// others.
void SetCaptionColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, colour);
        palette.setColor(group, QPalette::WindowText, colour);
    }
    widget->setPalette(palette);
}

}  // namespace

Texam_form::Texam_form(app::AppContext& context, AnswerHost& mainBar)
    : Texam_form(context, mainBar, AssemblyServices{}) {}

Texam_form::Texam_form(app::AppContext& context, AnswerHost& mainBar, AssemblyServices services)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      context_(context),
      mainBar_(mainBar),
      services_(WithDefaults(std::move(services), context)) {
    // OpenFolder is a replaceable member. By default it asks the desktop to open the folder's
    // local URL.
    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    BuildControls();
    // BuildControls must run first, because FormCreate fills the labels, timer and list that it
    // creates.
    FormCreate();
}

Texam_form::~Texam_form() {
    context_.sessionDb.Detach(this);
    // The bar's hint pointer is cleared only when it points to this window's hint, which is a
    // child and is destroyed with this window. A hint belonging to another window is left alone.
    if (mainBar_.OpenHint() != nullptr && mainBar_.OpenHint() == hintWindow_) {
        mainBar_.SetOpenHint(nullptr);
    }
}

void Texam_form::FormCreate() {
    app::ExamSession& session = context_.session;
    const auto adocon = context_.sessionDb.adocon();

    // CurrentGroupIndex 1 makes FormShow click the first group button. FirstGroupPending limits
    // that click to the showing before any group is chosen.
    CurrentGroupIndex = 1;
    FirstShowDone = false;
    FirstGroupPending = true;

    // Created before the bank is opened, so its destructor clears the bank on every exit from
    // FormCreate, including an exception.
    PaperBankRelease release(session);
    app::OpenPaperBank(session);
    // When the companion client is known, it is sent the bar's handle so it can reply to the bar.
    if (session.ClientWindow != 0) {
        context_.messenger.PostMessage(session.ClientWindow, platform::ClientMessage, mainBar_.BarHandle(),
                                       0);
    }

    const StoredPaper stored = ReadStoredPaper(adocon);
    FreshPaper = stored.FreshPaper;
    // A paper drawn earlier under HdMethod "2" reloads its file list from the database. A fresh
    // paper under "1" or "2" is drawn now with the paper password and the random source.
    if (!FreshPaper && session.HdMethod == "2") {
        session.PaperFileList = loadfiletimelist(adocon);
    }
    if (FreshPaper && (session.HdMethod == "1" || session.HdMethod == "2")) {
        drawpaper(session, session.PaperPwd, services_.random);
    }

    const PaperGroups groups = ReadPaperGroups(session, stored, services_.random);
    RequiredList = groups.RequiredList;
    OptionalList = groups.OptionalList;
    OperationList = groups.OperationList;
    RequiredRowHidden = groups.RequiredRowHidden;
    OptionalRowHidden = groups.OptionalRowHidden;
    // The counter rows are applied before any group is chosen, which hides the rows of groups the
    // paper lacks.
    ApplyCounterRows(true);

    if (FreshPaper) {
        const FolderPreparation folder = AssembleNewPaper(
            session, adocon, groups, services_.closeApplications, context_.documentProperties);
        ReportUnmarkedFiles(folder.UnmarkedFiles);
        // Without a paper bank the exam cannot go on: the examinee is told, and the bar's orderly
        // exit starts.
        if (folder.PaperBankMissing) {
            context_.dialogs.Show("无试卷库！请重新启动考试系统。", "输入错误", DialogIcon::Error,
                                  DialogButtons::Ok);
            mainBar_.closeapp();
        }
    }

    // The first count runs before Table1 exists, because countanswers reads through the session
    // connection, not through the view.
    countanswers();
    Label2->setText(Text(session.StudentDir));
    FitFolderLink();
    Timer1->stop();

    Table1 = std::make_unique<db::Query>(adocon);
    Table1->OpenTable("Tresults", "fiid ASC");
    context_.sessionDb.Attach(this);

    // The group bar and the questions are read in separate tries. A failure in one is reported and
    // hides the window, but the other still runs and the audit records what was loaded.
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
    app::Audit(session, platform::lcAnswers(), "paper.assembled",
               {{"paper", std::to_string(session.ExamNo)},
                {"fresh", FreshPaper ? "yes" : "no"},
                {"required", std::to_string(ListCount(RequiredList))},
                {"optional", std::to_string(ListCount(OptionalList))},
                {"operation", std::to_string(ListCount(OperationList))},
                {"loaded", std::to_string(QuestionTable.size())},
                {"answered", std::to_string(session.AnsweredCount)}});
    // Every group starts at its first question.
    SavedListIndex = {0, 0, 0};
}

// Forms the question list of the paper, reads which groups it has and makes one button per group.
void Texam_form::makegroupbar() {
    GroupCount = 0;
    // The old buttons are deleted first, so calling makegroupbar again does not add a second set
    // of buttons.
    for (QPushButton* button : GroupButtons) {
        delete button;
    }
    GroupButtons.clear();
    PaperQuestionList = JoinPaperQuestionList(RequiredList, OptionalList, OperationList);
    GroupTypes = ReadGroupTypes(context_.session, PaperQuestionList);
    for (int fitype : GroupTypes) {
        ++GroupCount;
        auto* button = new QPushButton(Text(GroupName(fitype)), GBox1);
        // Button k, counting from 1, sits at x = 50 + 90·(k−1): 50, 140 and 230 for three groups.
        button->setGeometry(50 + 90 * (GroupCount - 1), 21, 60, 27);
        // TabFocus stops a mouse click from taking the focus away from the question list.
        button->setFocusPolicy(Qt::TabFocus);
        button->show();
        connect(button, &QPushButton::clicked, this,
                [this, button] { Guarded([&] { switchgroup(button); }); });
        GroupButtons.push_back(button);
    }
}

void Texam_form::loadpaper() {
    QuestionTable.clear();
    OperationCount = 0;
    // The namespace qualifier calls the free loader, not this member of the same name.
    LoadedPaper paper = answer::loadpaper(context_.session, *Table1, PaperQuestionList);
    QuestionTable = std::move(paper.Entries);
    OperationCount = paper.OperationCount;
}

void Texam_form::ReportPaperDataError() {
    // Several failures during creation produce only one message, because the first one sets
    // closeRequested_.
    if (!closeRequested_) {
        context_.dialogs.Show(PaperDataErrorText, "系统信息", DialogIcon::None, DialogButtons::Ok);
    }
    closeRequested_ = true;
    hide();
}

void Texam_form::ReportUnmarkedFiles(const std::vector<marks::UnmarkedFile>& files) {
    if (!files.empty()) {
        context_.dialogs.Show(marks::UnmarkedFilesMessage(files), marks::UnmarkedFilesCaption,
                              DialogIcon::Error, DialogButtons::Ok);
    }
}

void Texam_form::countanswers() {
    const app::ExamSession& session = context_.session;
    const auto adocon = context_.sessionDb.adocon();
    RequiredAnswered = CountAnswered(adocon, RequiredList);
    OptionalAnswered = CountAnswered(adocon, OptionalList);
    // Unanswered is counted against the required total and against the number of optional
    // questions to answer: 40 required with 35 answered leaves 5.
    RequiredUnanswered = session.RequiredCount - RequiredAnswered;
    OptionalUnanswered = session.OptionalMustCount - OptionalAnswered;
    context_.session.RemainingCount = RequiredUnanswered + OptionalUnanswered;
    context_.session.AnsweredCount = RequiredAnswered + OptionalAnswered;
    showcounts();
    if (session.ClientWindow != 0) {
        // Negative counts are posted as 0, since the message carries unsigned numbers.
        const auto answered = static_cast<std::uint32_t>(std::max(0, session.AnsweredCount));
        const auto total =
            static_cast<std::uint32_t>(std::max(0, session.RequiredCount + session.OptionalMustCount));
        context_.messenger.PostMessage(
            session.ClientWindow, platform::ClientMessage,
            submit::link::AnswersCountWord(answered, total, AnswerStoredSinceCount),
            submit::link::AnswersCounted);
    }
    // Cleared after the report, so the next report tells whether an answer was stored in between.
    AnswerStoredSinceCount = false;
}

void Texam_form::ConnectionClosing() {
    if (Table1) {
        Table1->Close();
    }
    // The window is disabled while the connection is down, so no handler can reach the closed
    // view.
    setEnabled(false);
}

void Texam_form::ConnectionOpened(const std::shared_ptr<db::Connection>& adocon) {
    auto view = std::make_unique<db::Query>(adocon);
    view->OpenTable("Tresults", "fiid ASC");
    // The new view gets the current group's filter again, so question rows are found as before.
    // Before any group is chosen, fitype is -1 and the view stays unfiltered.
    const int fitype = GroupFitype(CurrentGroup);
    if (fitype >= 0) {
        view->SetFilter("Fitype=" + std::to_string(fitype));
    }
    Table1 = std::move(view);
    setEnabled(true);
}

void Texam_form::showcounts() {
    Label7->setNum(RequiredUnanswered);
    Label9->setNum(RequiredAnswered);
    Label15->setNum(OptionalUnanswered);
    Label13->setNum(OptionalAnswered);
    Label5->setNum(context_.session.RemainingCount);
    Label4->setNum(context_.session.AnsweredCount);
}

bool Texam_form::mayansweroptional() const {
    return MayAnswerOptional(CurrentGroup, OptionalAnswered, context_.session.OptionalMustCount);
}

void Texam_form::switchgroup(QPushButton* sender) {
    // A button whose caption names no group is ignored.
    const int fitype = GroupFitype(sender->text().toStdString());
    if (fitype < 0) {
        return;
    }
    fbiao->show();
    // previousIndex keeps the index of the group shown before this click, for the viewer's way
    // back.
    int previousIndex = CurrentGroupIndex;
    for (std::size_t k = 0; k < GroupButtons.size(); ++k) {
        QPushButton* button = GroupButtons[k];
        if (button->text() == sender->text()) {
            SetCaptionColour(button, Qt::red);
            previousIndex = CurrentGroupIndex;
            CurrentGroupIndex = static_cast<int>(k) + 1;
        } else {
            SetCaptionColour(button, Qt::black);
        }
    }
    CurrentGroup = sender->text().toStdString();

    {
        // Signals are blocked, so clearing the list reports no selection change.
        const QSignalBlocker quiet(ListView1);
        ListView1->clear();
    }
    const bool operation = fitype == 2;
    // From here on the view holds only this group's rows, so the stores and captions below work
    // within the group.
    Table1->SetFilter("Fitype=" + std::to_string(fitype));
    opLabel->setVisible(operation);
    ApplyCounterRows(!operation);
    GroupBox2->setTitle(Text(ListLegend(CurrentGroup)));
    TFUshowtimu* viewer = mainBar_.OperationViewer();
    if (!operation && viewer != nullptr && viewer->isVisible()) {
        viewer->hide();
    }

    {
        const QSignalBlocker quiet(ListView1);
        int position = 0;
        // Positions are counted within the group from 1, so the group's first row is captioned 1
        // whatever its Q_no. refreshcaption uses the same numbering.
        for (Table1->First(); !Table1->Eof(); Table1->Next()) {
            ++position;
            const bool answered = Table1->FieldByName("Done_s").AsString() == "1";
            const bool flagged = Table1->FieldByName("Q_flag").AsString() == "1";
            ListView1->AddQuestion(Text(ListCaption(position, AnswerMarks(answered, flagged))),
                                   Table1->FieldByName("Q_no").AsInteger(),
                                   Table1->FieldByName("fiid").AsInteger());
        }
    }
    // A saved position beyond the list (it cannot be, short of a damaged paper) shows the last question
    // rather than leaving the previous group's question on view.
    if (ListView1->count() > 0) {
        const int start =
            std::clamp(SavedListIndex[static_cast<std::size_t>(fitype)], 0, ListView1->count() - 1);
        // setCurrentRow runs with signals on, so the selection change shows the question through
        // showquestion.
        ListView1->setCurrentRow(start);
    } else {
        clearanswerpanel();
        tgMemo1->clear();
        // With questionShown_ false, the doubt box refuses ticks until a question is shown again.
        questionShown_ = false;
        Timer1->stop();
    }

    if (operation) {
        HandOverToViewer(previousIndex);
    }
    // Once any group has been chosen, FormShow no longer opens the first group when the window is
    // shown.
    FirstGroupPending = false;
}

// The operation questions are worked in applications, guided by the viewer; the answer window steps
// aside and the viewer remembers which group to come back to.
void Texam_form::HandOverToViewer(int previousIndex) {
    try {
        // Set before anything that may throw, so the way back is known even if showing the viewer
        // fails.
        ViewerReturnGroupIndex = previousIndex;
        // The bar's button then offers "隐藏", since the viewer is now the exam window on show.
        mainBar_.SetExamWindowsShown(true);
        hide();
        if (TFUshowtimu* viewer = mainBar_.OperationViewer(); viewer != nullptr) {
            viewer->show();
            viewer->raise();
        }
    } catch (const std::exception&) {
        // the examinee can still reach either window through the main bar
    }
    // Theory answers are backed up only when a choice panel has marked them changed. A failed
    // backup does not stop the hand-over.
    if (context_.session.TheoryDirty) {
        try {
            submit::backupLilun(context_);
        } catch (const std::exception&) {
            // the backup is repeated later; the exam goes on without it
        }
    }
}

void Texam_form::showquestion() {
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    QListWidgetItem* item = selected.front();
    const int fitype = GroupFitype(CurrentGroup);
    if (fitype >= 0) {
        // The row is saved per group, so returning to a group reopens the question last shown
        // there.
        SavedListIndex[static_cast<std::size_t>(fitype)] = ListView1->row(item);
    }
    // The old panel is removed before anything else, so a question that fails below leaves no
    // controls of the previous one on screen.
    clearanswerpanel();
    questionShown_ = false;

    const int fiid = QuestionList::FiidOf(item);
    // fiid numbers the paper's questions from 1 in QuestionTable's order: fiid 3 is entry 2.
    if (fiid < 1 || static_cast<std::size_t>(fiid) > QuestionTable.size()) {
        // The paper could not be read (already reported at assembly): the caption is all there is.
        tgMemo1->setPlainText(Text(StripMarks(item->text().toStdString())));
        Timer1->stop();
        return;
    }
    const PaperEntry& entry = QuestionTable[static_cast<std::size_t>(fiid - 1)];
    if (!entry.LoadError.empty()) {
        // The question could not be loaded; every other question of the paper can still be answered.
        tgMemo1->setPlainText(Text(StripMarks(item->text().toStdString()) + ". " + PaperDataErrorText));
        Image1->hide();
        Timer1->stop();
        return;
    }
    CurrentQNo = entry.Q_no;
    CurrentText = entry.Q_txt;
    // The appended "|" ends the last option: "a|b" becomes "a|b|", which SplitOptions reads as two
    // options.
    CurrentOptions = entry.Sel_list + "|";
    CurrentBlankCount = entry.Fino;
    CurrentType = entry.Sbtype_no;
    questionShown_ = true;

    ShowPicture(entry);
    const PanelKind kind = PanelOf(CurrentType);
    std::string shown = StripMarks(item->text().toStdString());
    // Typing and operation questions show only their list caption, without the question text.
    if (kind != PanelKind::Typing && kind != PanelKind::Operation) {
        shown += ". " + CurrentText;
    }
    tgMemo1->setPlainText(Text(shown));
    // The typing time runs only while a typing question is shown.
    if (kind == PanelKind::Typing) {
        Timer1->start();
    } else {
        Timer1->stop();
    }

    switch (kind) {
        case PanelKind::Multi:
            showmulti();
            break;
        case PanelKind::Single:
            showsingle();
            break;
        case PanelKind::Judge:
            showjudge();
            break;
        case PanelKind::Blanks:
            showblanks();
            break;
        case PanelKind::Short:
            showshort();
            break;
        case PanelKind::Typing:
            showtyping();
            break;
        case PanelKind::Operation:
            showoperation();
            break;
        case PanelKind::None:
            break;
    }
    // The picture is placed after the panel is built, because its place depends on the panel's
    // controls. The area is sized last so it covers both.
    PlacePicture();
    FitAnswerArea();
}

void Texam_form::clearanswerpanel() {
    // children() is copied before the deletes, since each delete removes that child from
    // AnswerArea's own list.
    const QObjectList children = AnswerArea->children();
    for (QObject* child : children) {
        // Image1 is kept and reused for every question.
        if (child->isWidgetType() && child != Image1) {
            delete child;
        }
    }
    // Otherwise the member lists and pointers would still point at deleted widgets.
    OptionMemos.clear();
    OptionRadios.clear();
    OptionChecks.clear();
    BlankBoxes.clear();
    BlankLabels.clear();
    AnswerBox = nullptr;
    TypingSource = nullptr;
    TypingInput = nullptr;
}

// The question's picture at its natural size. A picture that cannot be read is left out: the question
// stays readable and answerable without it.
void Texam_form::ShowPicture(const PaperEntry& entry) {
    QPixmap picture;
    if (entry.haveimage == "1") {
        // The picture is read from WorkDir as Q_no plus ".bmp", so question 12 reads
        // WorkDir/12.bmp.
        picture.load(Text(context_.session.WorkDir + "/" + std::to_string(entry.Q_no) + ".bmp"));
    }
    if (picture.isNull()) {
        Image1->clear();
        Image1->hide();
        return;
    }
    Image1->setPixmap(picture);
    Image1->resize(picture.size());
    Image1->show();
}

// Theory pictures stand to the right of the choice and fill-in controls, operation pictures at the left;
// a picture that the panel's controls would cover goes below them instead.
void Texam_form::PlacePicture() {
    if (Image1->isHidden()) {
        return;
    }
    QRect panel;
    // panel becomes the union of the controls' rectangles. An empty panel leaves it invalid, and
    // the picture keeps its designed place.
    for (QObject* child : AnswerArea->children()) {
        if (child->isWidgetType() && child != Image1) {
            panel = panel.united(static_cast<QWidget*>(child)->geometry());
        }
    }
    const QPoint designed = CurrentGroup == OperationGroup ? QPoint(20, 10) : QPoint(392, 10);
    QRect picture(designed, Image1->size());
    if (panel.isValid() && panel.intersects(picture)) {
        // Moved 11 pixels below the lowest control: a panel reaching y 209 puts the picture at y
        // 220.
        picture.moveTopLeft(QPoint(20, panel.bottom() + 11));
    }
    Image1->move(picture.topLeft());
    // Raised so that no panel control created after it draws over it.
    Image1->raise();
}

// The answer area scrolls when the question needs more room than it has (long option lists, many
// blanks, a large picture).
void Texam_form::FitAnswerArea() {
    const QRect extent = AnswerArea->childrenRect();
    const QSize room = ScrollBox1->maximumViewportSize();
    // The area is at least as high as the viewport, so a short panel does not scroll. A panel
    // ending at y 300 in a 195-pixel viewport makes the area 311 high.
    const int height = std::max(room.height(), extent.bottom() + 11);
    int width = room.width();
    if (height > room.height()) {
        // A vertical scroll bar takes its width from the viewport, so the area is narrowed to
        // avoid a needless horizontal bar.
        width -= ScrollBox1->verticalScrollBar()->sizeHint().width();
    }
    AnswerArea->resize(std::max(width, extent.right() + 2), height);
}

void Texam_form::refreshcaption(const std::string& marks) {
    const int row = ListView1->RowOfQuestion(CurrentQNo);
    // A question missing from the list (row −1) gets no caption.
    if (row >= 0) {
        ListView1->SetCaption(row, Text(ListCaption(row + 1, marks)));
    }
}

void Texam_form::ShowDoubtState(bool flagged) {
    Image2->setVisible(flagged);
    SetTickedQuietly(fbiao, flagged);
}

bool Texam_form::Stored(const std::function<std::string()>& store) {
    try {
        // store returns the new marks from the posted row, and the caption changes only after a
        // successful store.
        refreshcaption(store());
        AnswerStoredSinceCount = true;
        return true;
    } catch (const std::exception& error) {
        app::Audit(context_.session, platform::lcAnswers(), "answer.store-failed",
                   {{"question", std::to_string(CurrentQNo)}, {"error", error.what()}});
        try {
            // On failure the controls are set back to what the row holds, so the screen does not
            // show an answer that was not stored.
            ShowStoredAnswer();
        } catch (const std::exception&) {
            // the row cannot be read either; the message below says what matters
        }
        context_.dialogs.Show(std::string(AnswerNotStoredText) + "\n" + error.what(), "系统信息",
                              DialogIcon::Error, DialogButtons::Ok);
        return false;
    }
}

void Texam_form::ShowStoredAnswer() {
    const AnswerRow row = ReadAnswerRow(*Table1, CurrentQNo);
    ShowDoubtState(row.flagged);
    const std::string answer = row.answer.value_or(std::string());
    for (std::size_t i = 0; i < OptionRadios.size(); ++i) {
        // Each control list holds only the current panel's controls, so the other loops do
        // nothing. A Null answer unticks and empties every control.
        SetTickedQuietly(OptionRadios[i], row.answer && TickedIn(answer, i));
    }
    for (std::size_t i = 0; i < OptionChecks.size(); ++i) {
        SetTickedQuietly(OptionChecks[i], row.answer && TickedIn(answer, i));
    }
    const std::vector<std::string> pieces = SplitBlanks(answer);
    for (std::size_t i = 0; i < BlankBoxes.size(); ++i) {
        BlankBoxes[i]->SetTextQuietly(i < pieces.size() ? Text(pieces[i]) : QString());
    }
    for (AnswerMemo* box : {AnswerBox, static_cast<AnswerMemo*>(TypingInput)}) {
        if (box != nullptr) {
            box->SetTextQuietly(Text(answer));
            // The cursor goes to the end, so typing continues after the restored text.
            box->moveCursor(QTextCursor::End);
        }
    }
}

void Texam_form::FocusList() {
    ListView1->setFocus();
}

void Texam_form::RefuseOptional() {
    context_.dialogs.Show("请勿多做选答题", "数据错误", DialogIcon::Error, DialogButtons::Ok);
}

void Texam_form::fbiaoClick() {
    // With no question shown there is no row to flag, so the tick is undone quietly.
    if (!questionShown_) {
        SetTickedQuietly(fbiao, false);
        return;
    }
    const bool flagged = fbiao->isChecked();
    if (Stored([&] { return StoreDoubtFlag(*Table1, CurrentQNo, flagged); })) {
        // Image2 follows the flag only once it is stored. On failure, Stored has already reset the
        // box from the row.
        Image2->setVisible(flagged);
    }
    FocusList();
}

void Texam_form::FormShow() {
    context_.session.AnswerWindowActive = true;
    if (!FirstShowDone) {
        // The first showing fits the window to the screen's free area: FitToScreen gives the
        // answer area's growth, the list's shift and the window's growth, and the window is then
        // centred. Without a screen, a 1024 × 768 area is used.
        const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const FirstShowFit fit = FitToScreen(area.height(), frameGeometry().height());
        ScrollBox1->resize(ScrollBox1->width(), std::max(0, ScrollBox1->height() + fit.areaGrowth));
        GroupBox2->move(GroupBox2->x(), GroupBox2->y() + fit.listShift);
        // The height never goes below the list box's bottom plus 2, so the list stays inside the
        // window.
        setFixedSize(width(), std::max(GroupBox2->geometry().bottom() + 2, height() + fit.windowGrowth));
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
        FirstShowDone = true;
        // The answer area is refitted because ScrollBox1 has changed size.
        FitAnswerArea();
    }
    // theoryFirst holds when there is more than one group and the paper has operation questions,
    // or at least one group and none.
    const bool theoryFirst =
        (GroupCount > 1 && OperationCount > 0) || (GroupCount >= 1 && OperationCount == 0);
    if (FirstGroupPending && theoryFirst && CurrentGroupIndex >= 1 &&
        CurrentGroupIndex <= static_cast<int>(GroupButtons.size())) {
        // click() runs switchgroup just as the examinee's own click would.
        GroupButtons[static_cast<std::size_t>(CurrentGroupIndex - 1)]->click();
    }
}

void Texam_form::Label2Click() {
    const QString folder = Label2->text();
    // A missing folder is reported rather than handed to the desktop to open.
    if (!QFileInfo(folder).isDir()) {
        context_.dialogs.Show((folder + QStringLiteral("  不存在！")).toStdString(), "系统提示",
                              DialogIcon::Information, DialogButtons::Ok);
        return;
    }
    OpenFolder(folder);
    // In the operation group, opening the folder also brings the viewer forward and hides this
    // window.
    if (CurrentGroup == OperationGroup) {
        try {
            if (TFUshowtimu* viewer = mainBar_.OperationViewer(); viewer != nullptr) {
                viewer->show();
                viewer->raise();
            }
            hide();
            mainBar_.SetExamWindowsShown(false);
        } catch (const std::exception&) {
            // the examinee can still reach either window through the main bar
        }
    }
}

void Texam_form::Image1DblClick() {
    if (hintWindow_ != nullptr) {
        // The bar lets go of the old hint before it is deleted, so the bar is not left pointing at
        // it.
        if (mainBar_.OpenHint() == hintWindow_) {
            mainBar_.SetOpenHint(nullptr);
        }
        delete hintWindow_;
    }
    // The hint is a child of this window and shows Image1's current picture.
    hintWindow_ = new Thint_form(Image1->pixmap(), this);
    mainBar_.SetOpenHint(hintWindow_);
    hintWindow_->show();
}

void Texam_form::Guarded(const std::function<void()>& handler) {
    try {
        // The handlers connected in these files run through Guarded, so an exception from the
        // database or the paper appears as a message instead of propagating into Qt's event loop.
        handler();
    } catch (const std::exception& e) {
        context_.dialogs.Show(e.what(), "错误", DialogIcon::Error, DialogButtons::Ok);
    }
}

void Texam_form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the program starts run FormShow. A spontaneous show from the window system, such
    // as restoring a minimised window, does not.
    if (!event->spontaneous()) {
        Guarded([this] { FormShow(); });
    }
    // The typing time goes on where it stopped when the window was hidden.
    if (questionShown_ && PanelOf(CurrentType) == PanelKind::Typing && !Timer1->isActive()) {
        Timer1->start();
    }
}

// Typing time counts only while the examinee can type: hidden (the bar's "隐藏", the submission question,
// the invigilator's console), the window does not use it up.
void Texam_form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Timer1->stop();
}

// The examinee cannot close the answer window; it lives until the program ends and is only hidden.
void Texam_form::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; only hide() takes it off the screen.
    event->ignore();
}

bool Texam_form::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The click counts on release inside the label, so pressing and then moving off the label
        // cancels it.
        if (mouse->button() == Qt::LeftButton && Label2->rect().contains(mouse->position().toPoint())) {
            Guarded([this] { Label2Click(); });
            return true;
        }
    }
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Guarded([this] { Image1DblClick(); });
        // Consumed here, so the label itself never sees the double click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::answer
