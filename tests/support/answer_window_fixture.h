#pragma once

// Header-only on purpose (see db_fixture.h): the real main bar started on a prepared drive, an examinee
// logged in through the real login window, and the answer window that the login opened.

#include <QListWidget>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer/Ushowtimu.h"
#include "answer/exam_main.h"
#include "answer/question_list_ui.h"
#include "app/main.h"
#include "db/connection.h"
#include "db/query.h"
#include "login/load.h"
#include "prepare/bitmap.h"
#include "support/startup_fixture.h"

namespace vantrel::test {

// A paper with every kind of theory question in the required group (the single choice with a picture),
// several kinds in the optional group (of which one must be answered), two operation questions, and a choice
// and a fill-in question with more than 15 options and blanks. Examinee "1001" (张三), paper password "PW1".
inline prepare::PaperSource AnswerPaperSource() {
    prepare::PaperSource source = SmallPaperSource();
    source.exam.requiredCount = 2;  // fewer than the paper's group: the counters go negative
    source.exam.optionalCount = 5;
    source.exam.optionalMustCount = 1;
    source.exam.typingMinutes = 5;
    const auto make = [](int number, int group, const char* kind, const char* text,
                         std::vector<std::string> options = {}, int blanks = 0) {
        prepare::Question q = prepare::MakeQuestion(number, group, kind, text, std::move(options));
        q.blanks = blanks;
        return q;
    };
    std::vector<std::string> many;
    for (int i = 1; i <= 17; ++i) {
        many.push_back("选项" + std::to_string(i));
    }
    prepare::Question withPicture =
        make(1, 0, "02", "计算机中存储数据的最小单位是：", {"位", "字节", "字", "千字节"});
    withPicture.picture = prepare::MakeBitmap(120, 80, [](int x, int y) {
        return prepare::Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 200};
    });
    source.questions = {
        withPicture,
        make(2, 0, "01", "下列设备中，属于输入设备的有：", {"键盘", "鼠标", "显示器", "扫描仪"}),
        make(3, 0, "04", "填空：____、____、____。", {}, 3),
        make(4, 0, "05", "简述计算机病毒的主要特征。"),
        make(5, 1, "02", "选答单选题：", {"甲", "乙", "丙"}),
        make(6, 1, "03", "选答判断题。"),
        make(7, 1, "01", "选答多选题：", {"A", "B", "C"}),
        make(8, 1, "04", "选答填空：____。", {}, 1),
        make(9, 1, "10", "请输入这段文字。"),
        make(10, 0, "02", "选项很多的单选题：", many),
        make(11, 0, "04", "空很多的填空题。", {}, 17),
        make(12, 2, "20", "编辑 notes.txt"),
        make(13, 2, "20", "解压 pack.zip"),
    };
    source.papers[0].questions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    source.papers[1].questions = {1, 12};
    source.materials[0].question = 12;
    source.materials[1].question = 13;
    source.materials[2].question = 12;
    return source;
}

// The same paper cut down to its two operation questions: a paper of one group.
inline prepare::PaperSource OperationOnlyPaperSource() {
    prepare::PaperSource source = AnswerPaperSource();
    source.exam.requiredCount = 0;
    source.exam.optionalCount = 0;
    source.exam.optionalMustCount = 0;
    std::erase_if(source.questions, [](const prepare::Question& q) { return q.group != 2; });
    source.papers[0].questions = {12, 13};
    source.papers[1].questions = {12};
    return source;
}

class AnswerWindowFixture : public StartupFixture {
  public:
    explicit AnswerWindowFixture(const prepare::PaperSource& source = AnswerPaperSource())
        : StartupFixture(source) {}

    ~AnswerWindowFixture() {
        if (bar) {
            delete bar->ExamWindow;
            viewer.reset();
            bar.reset();
        }
    }

    // Starts the client and logs the examinee in by typing into the login window; the login opens and
    // shows the answer window. Opening the examinee folder is recorded instead of done.
    answer::Texam_form& LogIn(const QString& ticket = QStringLiteral("1001"),
                              const QString& password = QStringLiteral("PW1")) {
        context = std::make_unique<app::AppContext>(Context());
        bar = std::make_unique<app::Tksmainform>(*context);
        viewer = std::make_unique<answer::TFUshowtimu>(*context, *bar);
        viewer->OpenFolder = [this](const QString& folder) { openedFolders.push_back(folder); };
        bar->Viewer = viewer.get();
        bar->SetConsoleOpener([] {});
        if (bar->FormCreate() != app::StartupOutcome::LoginShown) {
            throw std::runtime_error("the exam drive does not start up to the login");
        }
        login::Tload_form* login = bar->LoginWindow();
        if (login == nullptr || !QTest::qWaitForWindowActive(login)) {
            throw std::runtime_error("the login window does not come up");
        }
        QTest::keyClicks(login->Edit3, ticket);
        QTest::keyClick(login->Edit3, Qt::Key_Return);
        QTest::keyClicks(login->Edit1, ticket);
        QTest::keyClick(login->Edit1, Qt::Key_Return);
        QTest::keyClicks(login->Edit2, password);
        QTest::keyClick(login->Edit2, Qt::Key_Return);
        if (bar->ExamWindow == nullptr) {
            throw std::runtime_error("the login did not open the answer window");
        }
        bar->ExamWindow->OpenFolder = [this](const QString& folder) { openedFolders.push_back(folder); };
        return *bar->ExamWindow;
    }

    answer::Texam_form& w() { return *bar->ExamWindow; }

    QPushButton* GroupButton(const QString& caption) {
        for (QPushButton* button : w().GroupButtons) {
            if (button->text() == caption) {
                return button;
            }
        }
        throw std::runtime_error("no group button " + caption.toStdString());
    }

    // Clicks a group button as the examinee does.
    void ChooseGroup(const QString& caption) { QTest::mouseClick(GroupButton(caption), Qt::LeftButton); }

    // Shows question qno: its group is chosen and its item clicked in the question list.
    void Show(int qno) {
        const int fitype = FitypeOf(qno);
        const QString group = fitype == 0   ? QStringLiteral("必答题")
                              : fitype == 1 ? QStringLiteral("选答题")
                                            : QStringLiteral("操作题");
        if (w().CurrentGroup != group.toStdString()) {
            ChooseGroup(group);
        }
        const int row = w().ListView1->RowOfQuestion(qno);
        if (row < 0) {
            throw std::runtime_error("question " + std::to_string(qno) + " is not in the list");
        }
        QListWidget* list = w().ListView1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
        if (w().CurrentQNo != qno) {
            throw std::runtime_error("question " + std::to_string(qno) + " is not shown");
        }
    }

    // The caption of question qno in the list as it stands.
    QString Caption(int qno) {
        const int row = w().ListView1->RowOfQuestion(qno);
        return row < 0 ? QString() : w().ListView1->item(row)->text();
    }
    QListWidgetItem* Item(int qno) { return w().ListView1->item(w().ListView1->RowOfQuestion(qno)); }

    // What the answer database holds for question qno, read through a connection of its own.
    struct StoredRow {
        std::string done;                   // Done_s; "" for Null
        std::string flag;                   // Q_flag; "" for Null
        std::optional<std::string> answer;  // stu_ans; nothing for Null
    };
    StoredRow Stored(int qno) const {
        auto connection = db::Connection::Open(exam.drive / "kexam_inf" / "vtexampaperdb", "ktrvbmwq");
        db::Query row(connection);
        row.Open("select * from Tresults where Q_no=?", {std::int64_t{qno}});
        if (row.RecordCount() != 1) {
            throw std::runtime_error("question " + std::to_string(qno) + " has no single row");
        }
        StoredRow stored{row.FieldByName("Done_s").AsString(), row.FieldByName("Q_flag").AsString(), {}};
        if (!row.FieldByName("stu_ans").IsNull()) {
            stored.answer = row.FieldByName("stu_ans").AsString();
        }
        return stored;
    }

    int FitypeOf(int qno) const {
        for (const answer::PaperEntry& entry : bar->ExamWindow->QuestionTable) {
            if (entry.Q_no == qno) {
                return entry.Fitype;
            }
        }
        throw std::runtime_error("question " + std::to_string(qno) + " is not in the paper");
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ShownDialog& shown : dialogs.shown()) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    std::unique_ptr<app::AppContext> context;
    std::unique_ptr<answer::TFUshowtimu> viewer;
    std::unique_ptr<app::Tksmainform> bar;
    std::vector<QString> openedFolders;
};

}  // namespace vantrel::test
