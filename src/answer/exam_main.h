#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "answer/paper_draw.h"
#include "answer/paper_entry.h"
#include "app/app_context.h"
#include "db/query.h"
#include "marks/image_marks.h"

namespace vantrel::app {
class Tksmainform;
}

namespace vantrel::answer {

// What assembly takes from outside besides the session: the random source of shuffles and draws, and
// how the applications that may hold examinee files open are closed before the examinee folder is
// emptied. Tests replace both.
struct AssemblyServices {
    RandomSource random;                      // default: seeded from the clock
    std::function<void()> closeApplications;  // default: the office and listed programs are ended
};

// The answer window. Its creation assembles the examinee's paper (a new paper is written to Tresults and
// the examinee folder prepared; a stored paper is resumed); the navigator and the answer panels show it.
class Texam_form : public QWidget {
    Q_OBJECT
  public:
    Texam_form(app::AppContext& context, app::Tksmainform& mainBar);
    Texam_form(app::AppContext& context, app::Tksmainform& mainBar, AssemblyServices services);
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
    std::string CurrentGroup;
    int CurrentGroupIndex = 1;
    int ViewerReturnGroupIndex = 1;
    std::array<int, 3> SavedListIndex{0, 0, 0};
    bool FirstShowDone = false;
    bool FirstGroupPending = true;

    // Counters of the last countanswers.
    int RequiredAnswered = 0;
    int RequiredUnanswered = 0;
    int OptionalAnswered = 0;
    int OptionalUnanswered = 0;

    // True when assembly found the paper unusable and the window asked to be closed.
    bool CloseRequested() const { return closeRequested_; }

    // Recomputes the counters and the session's remaining and answered counts, then shows them.
    void countanswers();

    // The examinee folder link and the typing countdown.
    QLabel* Label2;
    QTimer* Timer1;

  private:
    void makegroupbar();
    void loadpaper();
    void showcounts() {}
    // Tells the examinee the paper data is unusable (once) and asks the window to close.
    void ReportPaperDataError();
    void ReportUnmarkedFiles(const std::vector<marks::UnmarkedFile>& files);

    app::AppContext& context_;
    app::Tksmainform& mainBar_;
    AssemblyServices services_;
    bool closeRequested_ = false;
};

}  // namespace vantrel::answer
