#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "answer/answer_host.h"
#include "answer/paper_draw.h"
#include "answer/paper_entry.h"
#include "answer/write_path.h"
#include "db/query.h"
#include "marks/image_marks.h"
#include "session/app_context.h"

namespace vantrel::answer {

class AnswerMemo;
class OptionRadioButton;
class QuestionList;
class SourceBox;
class TypingBox;

// What assembly takes from outside besides the session: the random source of shuffles and draws, and
// how the applications that may hold examinee files open are closed before the examinee folder is
// emptied. Tests replace both.
struct AssemblyServices {
    RandomSource random;                      // default: seeded from the clock
    std::function<void()> closeApplications;  // default: the office and listed programs are ended
};

// The answer window. Its creation assembles the examinee's paper (a new paper is written to Tresults and
// the examinee folder prepared; a stored paper is resumed). The examinee then chooses a group with the
// group bar, a question in the question list, and answers it in the answer area; every change is stored
// at once in the question's Tresults row. Choosing the operation questions hands over to the viewer.
//
// Showing a question never writes to the database: a stored answer is put back into the controls without
// storing it again.
class Texam_form : public QWidget, private app::SessionDatabaseView {
    Q_OBJECT
  public:
    Texam_form(app::AppContext& context, AnswerHost& mainBar);
    Texam_form(app::AppContext& context, AnswerHost& mainBar, AssemblyServices services);
    ~Texam_form() override;

    // Assembles the paper; runs once, from the constructor. A database failure that the paper cannot do
    // without raises (db::DbError, ServiceError) after the unpacked paper bank has been deleted again.
    void FormCreate();

    // The live view of the paper: Tresults of the answer database, sorted by fiid.
    std::unique_ptr<db::Query> Table1;

    // Group lists: question numbers joined by "," (required and optional shuffled, operation by number)
    // and the non-empty ones joined in group order.
    std::string RequiredList;
    std::string OptionalList;
    std::string OperationList;
    std::string PaperQuestionList;

    // The in-memory question table, entry fiid - 1 for each Tresults row, and its operation questions.
    std::vector<PaperEntry> QuestionTable;
    int OperationCount = 0;

    // True when the paper was assembled afresh rather than resumed.
    bool FreshPaper = true;
    // Counter rows of groups without questions stay hidden.
    bool RequiredRowHidden = false;
    bool OptionalRowHidden = false;
    // The groups present in the paper (Fitype values, in group order), one group button each.
    std::vector<int> GroupTypes;

    // Navigation state and its start values.
    int GroupCount = 0;
    std::vector<QPushButton*> GroupButtons;  // in creation order; button k is group index k + 1
    std::string CurrentGroup;
    int CurrentGroupIndex = 1;
    int ViewerReturnGroupIndex = 1;
    std::array<int, 3> SavedListIndex{0, 0, 0};
    bool FirstShowDone = false;
    bool FirstGroupPending = true;
    // An answer was stored since the answers were last counted (the companion hears of it with the count).
    bool AnswerStoredSinceCount = false;

    // The question shown.
    int CurrentQNo = 0;
    std::string CurrentText;
    std::string CurrentOptions;  // the option list with one "|" appended
    std::string CurrentType;
    int CurrentBlankCount = 0;

    // Counters of the last countanswers.
    int RequiredAnswered = 0;
    int RequiredUnanswered = 0;
    int OptionalAnswered = 0;
    int OptionalUnanswered = 0;

    // True when assembly found the paper unusable and the window asked to be closed.
    bool CloseRequested() const { return closeRequested_; }

    // Recomputes the counters and the session's remaining and answered counts, then shows them.
    void countanswers();

    // How the examinee folder is opened in the desktop's file browser; tests replace it.
    std::function<void(const QString& folder)> OpenFolder;

    // Event handlers.
    void FormShow();
    void switchgroup(QPushButton* sender);
    void fbiaoClick();
    void Label2Click();
    void Image1DblClick();
    void Timer1Timer();

    // "题目": the type of the question, the doubt box and icon, the question text.
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QCheckBox* fbiao;
    QLabel* Image2;
    QPlainTextEdit* tgMemo1;
    // "题型": the group bar.
    QGroupBox* GBox1;
    // "提示": the examinee folder link, the counter rows and the operation instruction.
    QGroupBox* GroupBox3;
    QLabel* Label11;
    QLabel* Label2;
    QLabel* Label16;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label17;
    QLabel* Label10;
    QLabel* Label15;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label4;
    QLabel* Image3;
    QLabel* opLabel;
    // The answer area: the panels' controls live in AnswerArea, with the question picture Image1.
    QScrollArea* ScrollBox1;
    QWidget* AnswerArea;
    QLabel* Image1;
    // "题号": the question list.
    QGroupBox* GroupBox2;
    QuestionList* ListView1;
    // The typing countdown; runs while a typing question is shown.
    QTimer* Timer1;

    // The answer controls of the question shown (owned by AnswerArea).
    std::vector<AnswerMemo*> OptionMemos;
    std::vector<OptionRadioButton*> OptionRadios;
    std::vector<QCheckBox*> OptionChecks;
    std::vector<AnswerMemo*> BlankBoxes;
    std::vector<QLabel*> BlankLabels;
    AnswerMemo* AnswerBox = nullptr;
    SourceBox* TypingSource = nullptr;
    TypingBox* TypingInput = nullptr;

    // The picture window opened from the question picture, if any.
    Thint_form* HintWindow() const { return hintWindow_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // SessionDatabaseView: the live view lets go of a closing connection and follows a reopened one.
    void ConnectionClosing() override;
    void ConnectionOpened(const std::shared_ptr<db::Connection>& adocon) override;

    // Assembly.
    void makegroupbar();
    void loadpaper();
    // Tells the examinee the paper data is unusable (once) and asks the window to close.
    void ReportPaperDataError();
    void ReportUnmarkedFiles(const std::vector<marks::UnmarkedFile>& files);

    // Layout.
    void BuildControls();
    void BuildQuestionBox();
    void BuildHintBox();
    void BuildCounterRows();
    void ApplyCounterRows(bool theoryGroup);
    void FitFolderLink();

    // Navigator.
    void showquestion();
    void clearanswerpanel();
    void showcounts();
    bool mayansweroptional() const;
    void refreshcaption(const std::string& marks);
    void ShowDoubtState(bool flagged);
    void ShowPicture(const PaperEntry& entry);
    void PlacePicture();
    void FitAnswerArea();
    void FocusList();
    void HandOverToViewer(int previousIndex);
    void RefuseOptional();
    // Runs a handler; an error it raises is shown to the examinee instead of ending the program.
    void Guarded(const std::function<void()>& handler);
    // Runs a store of the shown question's row and shows the question's new list marks. When the store
    // fails, the controls are put back to what the row holds and the examinee is told; false then.
    bool Stored(const std::function<std::string()>& store);
    // Puts the answer controls and the doubt box of the shown question back to what its row holds,
    // without storing anything.
    void ShowStoredAnswer();

    // Choice and judgement panels.
    void showsingle();
    void selectsingle(int option);
    void giveupsingle();
    void savesingle(bool select);
    void showmulti();
    void savemulti(int option);
    void showjudge();
    void selectjudge(int button);
    void giveupjudge(int button);
    void savejudge(bool select, int button);
    void BuildOptionTexts(const std::vector<std::string>& options);
    std::vector<bool> TickedRadios() const;

    // Text panels.
    void showblanks();
    void saveblanks(int blank);
    void showshort();
    void showtyping();
    void savetext(AnswerMemo* sender);
    void showoperation();

    app::AppContext& context_;
    AnswerHost& mainBar_;
    AssemblyServices services_;
    bool closeRequested_ = false;
    bool questionShown_ = false;
    QPointer<Thint_form> hintWindow_;
};

}  // namespace vantrel::answer
