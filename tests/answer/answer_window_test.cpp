/*
 * Drives the answer window (answer::Texam_form) through AnswerWindowFixture with simulated clicks,
 * key presses and accessibility actions, then checks both the widgets and the rows read back with
 * f.Stored(n). Each test logs in on a fresh fixture, moves with Show(n) to a question or with
 * ChooseGroup to a group, acts on the controls, and compares the row's done, answer and flag
 * strings. Choice answers are stored as one digit per option, and fill-in answers as every blank
 * followed by T. Refusals and errors are checked by counting and reading f.dialogs.shown().
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <functional>

#include "answer/answer_controls_ui.h"
#include "support/answer_window_fixture.h"
#include "support/temp_dir.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using Stored = AnswerWindowFixture::StoredRow;

// Kept as a one-character std::string so it joins other std::string pieces: three blanks with only
// the first filled are expected as "ab" + T + T + T.
const std::string T(1, '\x0F');  // the terminator of every stored blank
// Exact text that every optional-quota refusal dialog must carry; it is compared after conversion
// through S.
const QString Refusal = QStringLiteral("请勿多做选答题");

// QString::toStdString yields UTF-8, so expectations can compare with the UTF-8 literals in this
// file and print readable text on failure.
std::string S(const QString& text) {
    return text.toStdString();
}

// Blue text marks an answered question and a yellow background marks a doubtful one. The two are
// read separately, so one item can be both.
bool IsBlue(const QListWidgetItem* item) {
    return item->foreground().color() == QColor(Qt::blue);
}
bool IsYellow(const QListWidgetItem* item) {
    return item->background().color() == QColor(Qt::yellow);
}

// Empties the edit with a real Delete key press on a full selection, so the change reaches the
// window as user input would.
void ClearMemo(QPlainTextEdit* memo) {
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
}

// A nullopt answer means the stored answer is null, as for an untouched or withdrawn question. It
// differs from "", which a short answer stores once emptied.
void ExpectStored(const Stored& stored, const std::string& done, const std::optional<std::string>& answer) {
    EXPECT_EQ(stored.done, done);
    EXPECT_EQ(stored.answer, answer);
}

TEST(AnswerWindow, LogInOpensTheWindowOnTheFirstGroupWithTheCountersShown) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(S(w.windowTitle()), "测试考试");
    // Without these hints the frame offers no close or maximise button; the end of the test also
    // checks that a close request is ignored.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.width(), 736);
    EXPECT_EQ(w.GroupBox1->geometry(), QRect(1, 8, 392, 179));
    EXPECT_EQ(w.GBox1->geometry(), QRect(398, 8, 335, 55));
    EXPECT_EQ(w.GroupBox3->geometry(), QRect(398, 63, 335, 124));
    EXPECT_EQ(w.ScrollBox1->x(), 1);
    EXPECT_EQ(w.ScrollBox1->y(), 191);
    // The first show gives the room below the window to the answer area; the list moves down with it.
    const int growth = w.ScrollBox1->height() - 197;
    EXPECT_GE(growth, 0);
    // GroupBox2 starts at 392 plus whatever ScrollBox1 grew beyond 197: a growth of 40 puts it at
    // y 432, still inside the window.
    EXPECT_EQ(w.GroupBox2->geometry(), QRect(1, 392 + growth, 733, 90));
    EXPECT_LE(w.GroupBox2->geometry().bottom(), w.height());

    // The current group's button is red and the others are black; the first group is current after
    // login.
    ASSERT_EQ(w.GroupButtons.size(), 3U);
    EXPECT_EQ(S(w.GroupButtons[0]->text()), "必答题");
    EXPECT_EQ(w.GroupButtons[1]->geometry(), QRect(140, 21, 60, 27));
    EXPECT_EQ(w.GroupButtons[0]->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(w.GroupButtons[1]->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(w.CurrentGroup, "必答题");
    // False because login already opened the first group; a paper of operation questions only
    // leaves it true.
    EXPECT_FALSE(w.FirstGroupPending);
    EXPECT_TRUE(w.fbiao->isVisible());
    EXPECT_EQ(w.ListView1->count(), 6);
    EXPECT_EQ(w.ListView1->currentRow(), 0);
    EXPECT_EQ(S(w.ListView1->item(0)->text()), "[1]");
    EXPECT_EQ(S(w.GroupBox2->title()),
              "题号 （蓝色√--已答  ， 黄颜色?--有疑问 ， 单选或判断题：双击答案可放弃该题）");
    EXPECT_TRUE(S(w.tgMemo1->toPlainText()).starts_with("[1]. "));
    // Label2 shows the student folder; clicking it opens that folder in later tests.
    EXPECT_EQ(S(w.Label2->text()), f.session->StudentDir);
    EXPECT_FALSE(w.opLabel->isVisible());
    for (QLabel* label : {w.Label16, w.Label17, w.Label1}) {
        EXPECT_TRUE(label->isVisible()) << S(label->text());
    }
    // Two required questions are configured, one optional one must be answered.
    const std::vector<std::pair<QLabel*, const char*>> counters = {{w.Label7, "2"},  {w.Label9, "0"},
                                                                   {w.Label15, "1"}, {w.Label13, "0"},
                                                                   {w.Label5, "3"},  {w.Label4, "0"}};
    // Label7 is required-to-answer minus required answered, Label9 is required answered, Label15
    // and Label13 are the same pair for optional questions, and Label5 and Label4 are the totals:
    // 2 + 1 = 3 still to answer.
    for (const auto& [label, text] : counters) {
        EXPECT_EQ(S(label->text()), text);
    }
    EXPECT_TRUE(f.session->AnswerWindowActive);
    // gtest evaluates the streamed message only when the expectation fails, so Messages().front()
    // is read only once a dialog was shown.
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.Messages().front();

    // The examinee cannot close the window from the window system.
    w.windowHandle()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
}

TEST(AnswerWindow, SingleChoiceStoresWithdrawsAndKeepsTheDoubtMark) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(1);
    // Captions carry the question's 1-based row in the list rather than its number, so the
    // expected caption is built from RowOfQuestion.
    const QString position = QString::number(w.ListView1->RowOfQuestion(1) + 1);
    EXPECT_EQ(S(w.Label3->text()), "（单选题）");
    ASSERT_EQ(w.OptionRadios.size(), 4U);
    ASSERT_EQ(w.OptionMemos.size(), 4U);
    EXPECT_EQ(S(w.OptionMemos[3]->toPlainText()), "千字节");
    EXPECT_EQ(w.OptionRadios[1]->geometry().topLeft(), QPoint(10, 65));
    EXPECT_EQ(w.OptionMemos[1]->geometry(), QRect(35, 60, 350, 50));
    // Done is still "" and the answer null: merely showing a question leaves its row as it was.
    ExpectStored(f.Stored(1), "", std::nullopt);
    EXPECT_FALSE(f.session->TheoryDirty) << "showing a question stores nothing";

    // Option B of four stores done "1" and "0100", one digit per option with 1 on the chosen one.
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    ExpectStored(f.Stored(1), "1", "0100");
    EXPECT_TRUE(f.session->TheoryDirty);
    EXPECT_EQ(f.Caption(1), "[" + position + "√]");
    EXPECT_TRUE(IsBlue(f.Item(1)));
    EXPECT_EQ(S(w.Label9->text()), "1");

    // Choosing C replaces B, so exactly one digit is 1: "0010".
    QTest::mouseClick(w.OptionRadios[2], Qt::LeftButton);
    EXPECT_FALSE(w.OptionRadios[1]->isChecked()) << "one option at a time";
    ExpectStored(f.Stored(1), "1", "0010");

    // Doubtful and answered: blue on yellow; withdrawing the answer leaves the yellow "?".
    QTest::mouseClick(w.fbiao, Qt::LeftButton);
    // The doubt mark is stored separately from the answer, as flag "1", and Image2 shows it.
    EXPECT_EQ(f.Stored(1).flag, "1");
    EXPECT_TRUE(w.Image2->isVisible());
    EXPECT_EQ(f.Caption(1), "[" + position + "√?]");
    EXPECT_TRUE(IsBlue(f.Item(1)) && IsYellow(f.Item(1)));

    // A double-click on the checked option withdraws the answer: done becomes "0", the answer
    // null, and the flag stays "1".
    QTest::mouseDClick(w.OptionRadios[2], Qt::LeftButton);
    ExpectStored(f.Stored(1), "0", std::nullopt);
    EXPECT_EQ(f.Stored(1).flag, "1");
    for (const auto* radio : w.OptionRadios) {
        EXPECT_FALSE(radio->isChecked());
    }
    EXPECT_EQ(f.Caption(1), "[" + position + "?]");
    EXPECT_TRUE(IsYellow(f.Item(1)));
    EXPECT_FALSE(IsBlue(f.Item(1)));
    EXPECT_EQ(S(w.Label9->text()), "0");

    // Coming back restores the answer and the doubt mark without storing anything.
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);
    // Question 2 has no doubt mark, so fbiao and Image2 follow each question's own flag.
    f.Show(2);
    EXPECT_FALSE(w.fbiao->isChecked());
    EXPECT_FALSE(w.Image2->isVisible());
    // TheoryDirty is reset so that showing question 1 again can be checked for writing nothing.
    f.session->TheoryDirty = false;
    f.Show(1);
    EXPECT_TRUE(w.OptionRadios[0]->isChecked());
    EXPECT_TRUE(w.fbiao->isChecked());
    EXPECT_TRUE(w.Image2->isVisible());
    EXPECT_FALSE(f.session->TheoryDirty);
    ExpectStored(f.Stored(1), "1", "1000");

    // Clearing the mark sets flag "0" and drops the "?" while the answer's "√" stays.
    QTest::mouseClick(w.fbiao, Qt::LeftButton);
    EXPECT_EQ(f.Stored(1).flag, "0");
    EXPECT_EQ(f.Caption(1), "[" + position + "√]");
    EXPECT_FALSE(IsYellow(f.Item(1)));
}

// Returns the accessibility interface Qt builds for the widget, which is what a screen reader
// queries.
QAccessibleInterface* Accessible(QWidget* control) {
    return QAccessible::queryAccessibleInterface(control);
}

// What a screen reader's "toggle" does.
void ToggleAsAssistiveTool(QWidget* control) {
    // A failed ASSERT ends only this helper function; the calling test goes on to its next step.
    QAccessibleActionInterface* actions = Accessible(control)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

// An assistive tool tells the options apart by letter and text, reads a single choice as radio buttons,
// and its toggle action stores as a click does: the screen never shows an answer that is not stored.
TEST(AnswerWindow, AnAssistiveToolSeesNamedOptionsAndItsActionsAreStored) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(1);
    ASSERT_EQ(w.OptionRadios.size(), 4U);
    EXPECT_EQ(Accessible(w.OptionRadios[0])->role(), QAccessible::RadioButton);
    // The accessible name joins the option letter, ". " and the option text.
    EXPECT_EQ(S(Accessible(w.OptionRadios[0])->text(QAccessible::Name)), "A. 位");
    EXPECT_EQ(S(Accessible(w.OptionRadios[3])->text(QAccessible::Name)), "D. 千字节");

    ToggleAsAssistiveTool(w.OptionRadios[1]);
    ExpectStored(f.Stored(1), "1", "0100");
    EXPECT_TRUE(Accessible(w.OptionRadios[1])->state().checked);
    ToggleAsAssistiveTool(w.OptionRadios[2]);
    ExpectStored(f.Stored(1), "1", "0010");
    EXPECT_FALSE(w.OptionRadios[1]->isChecked()) << "one option at a time";
    // Toggling the checked radio again withdraws the answer, as a double-click does: done "0" and
    // a null answer.
    ToggleAsAssistiveTool(w.OptionRadios[2]);
    ExpectStored(f.Stored(1), "0", std::nullopt);
    EXPECT_FALSE(w.OptionRadios[2]->isChecked());
    ToggleAsAssistiveTool(w.fbiao);
    EXPECT_EQ(f.Stored(1).flag, "1");

    f.Show(2);
    // Multiple-choice options are check boxes, so their role differs from the single-choice
    // radios.
    EXPECT_EQ(Accessible(w.OptionChecks[1])->role(), QAccessible::CheckBox);
    EXPECT_EQ(S(Accessible(w.OptionChecks[1])->text(QAccessible::Name)), "B. 鼠标");
    ToggleAsAssistiveTool(w.OptionChecks[1]);
    ExpectStored(f.Stored(2), "1", "0100");

    f.Show(6);
    EXPECT_EQ(Accessible(w.OptionRadios[1])->role(), QAccessible::RadioButton);
    // True/false options are named by their text alone, without a letter.
    EXPECT_EQ(S(Accessible(w.OptionRadios[1])->text(QAccessible::Name)), "错误");
    ToggleAsAssistiveTool(w.OptionRadios[1]);
    // True/false answers store two digits; choosing the second option gives "01".
    ExpectStored(f.Stored(6), "1", "01");
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.Messages().front();
}

// When the database refuses an answer, the controls go back to what is stored and the examinee is told
// in their language, with the cause on a second line.
TEST(AnswerWindow, ARefusedStoreShowsWhatIsStoredAndSaysSo) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(2);
    // Stores an answer on question 2 before the trigger exists, so that case has a non-empty
    // stored state to fall back to.
    QTest::mouseClick(w.OptionChecks[0], Qt::LeftButton);
    ExpectStored(f.Stored(2), "1", "1000");
    // Installs an SQLite trigger that aborts every later update of Tresults with "disk full", so
    // each store in the loop below fails.
    f.context->sessionDb.adocon()->Execute(
        "create trigger refuse before update on Tresults begin select raise(abort, 'disk full'); end");

    // Each case pairs a change to one control with a check that the controls show the stored state
    // again after the refusal.
    const struct {
        const char* what;
        int qno;
        std::function<void(answer::Texam_form&)> change;
        std::function<bool(answer::Texam_form&)> showsStored;
    } cases[] = {
        {"single choice", 1,
         [](answer::Texam_form& form) { QTest::mouseClick(form.OptionRadios[1], Qt::LeftButton); },
         [](answer::Texam_form& form) { return !form.OptionRadios[1]->isChecked(); }},
        {"multiple choice", 2,
         [](answer::Texam_form& form) { QTest::mouseClick(form.OptionChecks[2], Qt::LeftButton); },
         [](answer::Texam_form& form) {
             return form.OptionChecks[0]->isChecked() && !form.OptionChecks[2]->isChecked();
         }},
        {"fill-in", 3, [](answer::Texam_form& form) { QTest::keyClicks(form.BlankBoxes[1], "x"); },
         [](answer::Texam_form& form) { return form.BlankBoxes[1]->toPlainText().isEmpty(); }},
        {"short answer", 4, [](answer::Texam_form& form) { QTest::keyClicks(form.AnswerBox, "x"); },
         [](answer::Texam_form& form) { return form.AnswerBox->toPlainText().isEmpty(); }},
        {"doubt", 4, [](answer::Texam_form& form) { QTest::mouseClick(form.fbiao, Qt::LeftButton); },
         [](answer::Texam_form& form) { return !form.fbiao->isChecked() && !form.Image2->isVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.Show(c.qno);
        // Counts the dialogs before each change, so every case must add exactly one.
        const std::size_t before = f.dialogs.shown().size();
        c.change(w);
        EXPECT_TRUE(c.showsStored(w));
        ASSERT_EQ(f.dialogs.shown().size(), before + 1);
        const ShownDialog& shown = f.dialogs.shown().back();
        EXPECT_TRUE(shown.text.starts_with("答案保存失败，请与监考联系\n")) << shown.text;
        EXPECT_NE(shown.text.find("disk full"), std::string::npos) << shown.text;
        // No case may leave a "?" in the caption: the refused doubt mark is not shown, and the
        // other changes never added one.
        EXPECT_FALSE(f.Caption(c.qno).contains(QStringLiteral("?")));
    }
    // The rows are unchanged after the loop: question 1 is still untouched and question 2 still
    // holds "1000".
    ExpectStored(f.Stored(1), "", std::nullopt);
    ExpectStored(f.Stored(2), "1", "1000");
}

// Multiple choice stores a 1 for each ticked box; unticking all of them stores done "0" and null
// rather than "0000".
TEST(AnswerWindow, MultipleChoiceAndTrueFalseStoreTheirFormats) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(2);
    EXPECT_EQ(S(w.Label3->text()), "（多选题）");
    ASSERT_EQ(w.OptionChecks.size(), 4U);
    QTest::mouseClick(w.OptionChecks[0], Qt::LeftButton);
    ExpectStored(f.Stored(2), "1", "1000");
    QTest::mouseClick(w.OptionChecks[2], Qt::LeftButton);
    ExpectStored(f.Stored(2), "1", "1010");
    QTest::mouseClick(w.OptionChecks[0], Qt::LeftButton);
    QTest::mouseClick(w.OptionChecks[2], Qt::LeftButton);
    ExpectStored(f.Stored(2), "0", std::nullopt);
    EXPECT_EQ(f.Caption(2).contains(QStringLiteral("√")), false);

    f.Show(6);
    EXPECT_EQ(S(w.Label3->text()), "（判断题）");
    ASSERT_EQ(w.OptionRadios.size(), 2U);
    EXPECT_EQ(S(w.OptionRadios[0]->text()), "正确");
    // The two true/false options sit side by side, the second one at x 100.
    EXPECT_EQ(w.OptionRadios[1]->pos(), QPoint(100, 24));
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);
    ExpectStored(f.Stored(6), "1", "10");
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    ExpectStored(f.Stored(6), "1", "01");
    EXPECT_FALSE(w.OptionRadios[0]->isChecked());
    // A double-click withdraws a true/false answer as it does a single choice.
    QTest::mouseDClick(w.OptionRadios[1], Qt::LeftButton);
    ExpectStored(f.Stored(6), "0", std::nullopt);
    EXPECT_FALSE(w.OptionRadios[0]->isChecked() || w.OptionRadios[1]->isChecked());
}

// Question 6 fills the quota of one optional question, so a first answer on any other optional
// question is refused. How much is undone differs by question type.
TEST(AnswerWindow, OptionalQuotaRefusesFurtherQuestionsButNotChanges) {
    AnswerWindowFixture f;  // one optional question must be answered
    answer::Texam_form& w = f.LogIn();
    f.Show(6);
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);
    ExpectStored(f.Stored(6), "1", "10");
    ASSERT_TRUE(f.dialogs.shown().empty());

    // single choice: the click is undone and stored as withdrawn
    f.Show(5);
    // Only single choice writes on refusal, storing done "0"; the other types leave done "".
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    EXPECT_FALSE(w.OptionRadios[1]->isChecked());
    ExpectStored(f.Stored(5), "0", std::nullopt);
    // multiple choice: the tick is undone and nothing is stored
    f.Show(7);
    QTest::mouseClick(w.OptionChecks[1], Qt::LeftButton);
    EXPECT_FALSE(w.OptionChecks[1]->isChecked());
    ExpectStored(f.Stored(7), "", std::nullopt);
    // fill-in: the box is emptied
    f.Show(8);
    QTest::keyClicks(w.BlankBoxes[0], "x");
    EXPECT_TRUE(w.BlankBoxes[0]->toPlainText().isEmpty());
    ExpectStored(f.Stored(8), "", std::nullopt);
    // typing: the box is emptied and the countdown stops
    f.Show(9);
    EXPECT_TRUE(w.Timer1->isActive());
    // The typing countdown stops as well, so no typing time is used on a refused question.
    QTest::keyClicks(w.TypingInput, "a");
    EXPECT_TRUE(w.TypingInput->toPlainText().isEmpty());
    EXPECT_FALSE(w.Timer1->isActive());
    ExpectStored(f.Stored(9), "", std::nullopt);

    // Each of the four refused attempts shows the same error dialog once.
    ASSERT_EQ(f.dialogs.shown().size(), 4U) << "one refusal per attempt";
    for (const ShownDialog& shown : f.dialogs.shown()) {
        EXPECT_EQ(shown.text, S(Refusal));
        EXPECT_EQ(shown.caption, "数据错误");
        EXPECT_EQ(shown.icon, platform::DialogIcon::Error);
    }

    // The answered one may still change; withdrawing it frees the quota.
    f.Show(6);
    // The question already counted may change, since it does not add to the quota.
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    ExpectStored(f.Stored(6), "1", "01");
    QTest::mouseDClick(w.OptionRadios[1], Qt::LeftButton);
    ExpectStored(f.Stored(6), "0", std::nullopt);
    f.Show(5);
    // The withdrawal on question 6 freed the quota, so question 5 now stores "001", the third of
    // three options, with no new dialog.
    QTest::mouseClick(w.OptionRadios[2], Qt::LeftButton);
    ExpectStored(f.Stored(5), "1", "001");
    EXPECT_EQ(f.dialogs.shown().size(), 4U);
    // Label13 counts the one optional answer and Label15 has 1 - 1 = 0 left.
    EXPECT_EQ(S(w.Label13->text()), "1");
    EXPECT_EQ(S(w.Label15->text()), "0");
}

TEST(AnswerWindow, FillInStoresEveryBlankEndedByCharacter15) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(3);
    EXPECT_EQ(S(w.Label3->text()), "（填空题）");
    ASSERT_EQ(w.BlankBoxes.size(), 3U);
    EXPECT_EQ(S(w.BlankLabels[1]->text()), "第 2 空：");
    EXPECT_EQ(w.BlankBoxes[2]->geometry(), QRect(80, 110, 305, 50));

    QTest::keyClicks(w.BlankBoxes[0], "ab");
    // Every blank is stored, each followed by T: the filled first blank gives "ab" + T, and the
    // two empty ones T each.
    ExpectStored(f.Stored(3), "1", "ab" + T + T + T);
    EXPECT_TRUE(f.session->TheoryDirty);
    QTest::keyClicks(w.BlankBoxes[2], "xy");
    ExpectStored(f.Stored(3), "1", "ab" + T + T + "xy" + T);
    EXPECT_TRUE(f.Caption(3).contains(QStringLiteral("√")));

    // Once all blanks are empty, the row goes to done "0" and null rather than three terminators.
    ClearMemo(w.BlankBoxes[0]);
    ClearMemo(w.BlankBoxes[2]);
    ExpectStored(f.Stored(3), "0", std::nullopt);
    EXPECT_FALSE(f.Caption(3).contains(QStringLiteral("√")));

    // A blank takes at most 255 characters.
    w.BlankBoxes[1]->insertPlainText(QString(300, QLatin1Char('a')));
    EXPECT_EQ(w.BlankBoxes[1]->toPlainText().size(), 255);
    ExpectStored(f.Stored(3), "1", T + std::string(255, 'a') + T + T);

    // Shown again, the blanks come back as stored and nothing is written.
    f.Show(1);
    f.session->TheoryDirty = false;
    f.Show(3);
    EXPECT_EQ(w.BlankBoxes[1]->toPlainText().size(), 255);
    EXPECT_TRUE(w.BlankBoxes[0]->toPlainText().isEmpty());
    EXPECT_FALSE(f.session->TheoryDirty);
}

TEST(AnswerWindow, ShortAnswerStaysAnsweredWhenEmptied) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(4);
    EXPECT_EQ(S(w.Label3->text()), "（简答题）");
    ASSERT_NE(w.AnswerBox, nullptr);
    EXPECT_EQ(w.AnswerBox->geometry(), QRect(20, 10, 690, 160));
    // Sends each character as its own key event carrying the text, so the edit takes it as typed
    // input.
    for (QChar c : QStringLiteral("传染性")) {
        QTest::sendKeyEvent(QTest::Click, w.AnswerBox, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    ExpectStored(f.Stored(4), "1", "传染性");
    // Unlike fill-in, an emptied short answer stays done "1" with an empty, not null, answer.
    ClearMemo(w.AnswerBox);
    ExpectStored(f.Stored(4), "1", "");
    f.Show(1);
    f.Show(4);
    EXPECT_TRUE(w.AnswerBox->toPlainText().isEmpty());
}

TEST(AnswerWindow, TypingTestCountsDownAndTakesTypedTextOnly) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    // The window must be active for the focus check further down.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    f.Show(9);
    const QString caption = QStringLiteral("[%1]").arg(w.ListView1->RowOfQuestion(9) + 1);
    EXPECT_EQ(S(w.Label3->text()), "（打字题）");
    // For a typing question tgMemo1 holds only the caption; the text to type is in TypingSource.
    EXPECT_EQ(w.tgMemo1->toPlainText(), caption) << "the text to type stands in the source box";
    EXPECT_EQ(S(w.TypingSource->toPlainText()), "请输入这段文字。");
    EXPECT_EQ(w.TypingSource->geometry(), QRect(20, 5, 340, 160));
    EXPECT_EQ(w.TypingInput->geometry(), QRect(370, 5, 340, 160));
    // Showing the question starts the countdown but stores nothing.
    EXPECT_TRUE(w.Timer1->isActive());
    ExpectStored(f.Stored(9), "", std::nullopt);  // opening the question does not answer it

    QTest::keyClicks(w.TypingInput, "ab");
    ExpectStored(f.Stored(9), "1", "ab");

    // Pasting inserts nothing; Ctrl+V and a right button press also empty the clipboard.
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("粘贴"));
    // Ctrl+V leaves the text as it was and also empties the clipboard.
    QTest::keyClick(w.TypingInput, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(S(w.TypingInput->toPlainText()), "ab");
    EXPECT_TRUE(clipboard->text().isEmpty());
    clipboard->setText(QStringLiteral("粘贴"));
    // Shift+Insert and a direct paste() call insert nothing either.
    QTest::keyClick(w.TypingInput, Qt::Key_Insert, Qt::ShiftModifier);
    w.TypingInput->paste();
    EXPECT_EQ(S(w.TypingInput->toPlainText()), "ab");
    QTest::mousePress(w.TypingInput->viewport(), Qt::RightButton);
    QTest::mouseRelease(w.TypingInput->viewport(), Qt::RightButton);
    EXPECT_TRUE(clipboard->text().isEmpty());
    ExpectStored(f.Stored(9), "1", "ab");

    // A click in the source box sends the examinee back to the typing box.
    w.ListView1->setFocus();
    QTest::mouseClick(w.TypingSource->viewport(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.TypingInput);

    // Hidden, the window uses up no typing time; shown again, the countdown goes on.
    w.hide();
    EXPECT_FALSE(w.Timer1->isActive());
    w.show();
    EXPECT_TRUE(w.Timer1->isActive());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    const struct {
        int before;
        const char* shown;
    } ticks[] = {{61, "你的打字时间还剩下60秒"}, {125, "你的打字时间还剩下 2 分 4 秒"}};
    // Each call lowers TypingUseTime by one and shows what is left: 61 becomes 60, shown in
    // seconds alone, and 125 becomes 124, shown as 2 minutes and 4 seconds.
    for (const auto& tick : ticks) {
        f.session->TypingUseTime = tick.before;
        w.Timer1Timer();
        EXPECT_EQ(f.session->TypingUseTime, tick.before - 1);
        EXPECT_EQ(S(w.tgMemo1->toPlainText()), tick.shown);
    }
    // At zero the tick disables the typing box and stops the timer.
    f.session->TypingUseTime = 0;
    w.Timer1Timer();
    EXPECT_FALSE(w.TypingInput->isEnabled());
    EXPECT_FALSE(w.Timer1->isActive());

    // Leaving the question stops the countdown; a question whose time is up takes no input at all.
    f.Show(5);
    EXPECT_FALSE(w.Timer1->isActive());
    f.Show(9);
    EXPECT_EQ(S(w.TypingInput->toPlainText()), "ab");
    EXPECT_FALSE(w.TypingInput->isEnabled());
}

// Questions 1, 2 and 3 are required and 6 is optional: Label7 is 2 - 3 = -1, Label5 is 3 - 4 = -1,
// with no clamping at zero.
TEST(AnswerWindow, CountersArePlainDifferencesAlsoBelowZero) {
    AnswerWindowFixture f;  // two required questions configured, six in the paper
    answer::Texam_form& w = f.LogIn();
    f.Show(1);
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);
    f.Show(2);
    QTest::mouseClick(w.OptionChecks[0], Qt::LeftButton);
    f.Show(3);
    QTest::keyClicks(w.BlankBoxes[0], "1");
    f.Show(6);
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);

    const std::vector<std::pair<QLabel*, const char*>> counters = {{w.Label7, "-1"}, {w.Label9, "3"},
                                                                   {w.Label15, "0"}, {w.Label13, "1"},
                                                                   {w.Label5, "-1"}, {w.Label4, "4"}};
    for (const auto& [label, text] : counters) {
        EXPECT_EQ(S(label->text()), text);
    }
    // The session counters hold the same values as Label5 and Label4.
    EXPECT_EQ(f.session->RemainingCount, -1);
    EXPECT_EQ(f.session->AnsweredCount, 4);
}

TEST(AnswerWindow, MoreThanFifteenOptionsAndBlanksAreAllShownAndStored) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(10);
    ASSERT_EQ(w.OptionRadios.size(), 17U);
    EXPECT_EQ(S(w.OptionMemos[16]->toPlainText()), "选项17");
    // Options are spaced 50 pixels apart from y 10, so the 17th lies at 10 + 800 = 810.
    EXPECT_EQ(w.OptionMemos[16]->y(), 10 + 50 * 16);
    EXPECT_GT(w.AnswerArea->height(), w.ScrollBox1->viewport()->height());
    // Lets the scroll area update its scroll bars before their visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.ScrollBox1->verticalScrollBar()->isVisible());
    EXPECT_FALSE(w.ScrollBox1->horizontalScrollBar()->isVisible());
    QTest::mouseClick(w.OptionRadios[16], Qt::LeftButton);
    // Seventeen digits, with the 1 on the last one.
    ExpectStored(f.Stored(10), "1", std::string(16, '0') + "1");

    f.Show(11);
    ASSERT_EQ(w.BlankBoxes.size(), 17U);
    EXPECT_EQ(S(w.BlankLabels[16]->text()), "第 17 空：");
    QTest::keyClicks(w.BlankBoxes[16], "z");
    // Sixteen empty blanks, each stored as T alone, come before the filled seventeenth.
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        expected += T;
    }
    ExpectStored(f.Stored(11), "1", expected + "z" + T);
}

TEST(AnswerWindow, QuestionPictureAtNaturalSizeOpensThePictureWindow) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.Show(1);
    // The picture is shown at its natural 120 by 80 and placed where no option text overlaps it.
    ASSERT_TRUE(w.Image1->isVisible());
    EXPECT_EQ(w.Image1->size(), QSize(120, 80));
    EXPECT_EQ(w.Image1->pos(), QPoint(392, 10));
    for (const auto* memo : w.OptionMemos) {
        EXPECT_FALSE(memo->geometry().intersects(w.Image1->geometry()));
    }
    EXPECT_EQ(S(w.Image1->toolTip()), "双击可放大");

    // A double-click opens the picture window and registers it in the main bar's HintWindow.
    QTest::mouseDClick(w.Image1, Qt::LeftButton);
    QPointer<answer::Thint_form> first = w.HintWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Image1->pixmap().size(), QSize(120, 80));
    EXPECT_EQ(f.bar->HintWindow, first.data());
    QTest::mouseDClick(w.Image1, Qt::LeftButton);
    // The second double-click replaces the first window; the QPointer turns null once that window
    // is deleted.
    EXPECT_TRUE(first.isNull()) << "one picture window at a time";
    EXPECT_EQ(f.bar->HintWindow, w.HintWindow());

    f.Show(2);
    EXPECT_FALSE(w.Image1->isVisible()) << "a question without picture";

    // A picture that cannot be read leaves the question readable and answerable.
    WriteFile(fs::path(f.session->WorkDir) / "1.bmp", "not a bitmap");
    f.Show(1);
    EXPECT_FALSE(w.Image1->isVisible());
    EXPECT_EQ(w.OptionRadios.size(), 4U);
    EXPECT_TRUE(S(w.tgMemo1->toPlainText()).ends_with("计算机中存储数据的最小单位是："));
}

TEST(AnswerWindow, EveryGroupComesBackAtItsLastQuestion) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    QListWidget* list = w.ListView1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    // Clicks go to the centre of the item's rectangle in the viewport; QuestionOf maps the item
    // back to its question number.
    const int third = answer::QuestionList::QuestionOf(list->item(2));
    EXPECT_EQ(w.CurrentQNo, third);

    f.ChooseGroup(QStringLiteral("选答题"));
    // Group indices count from 1, so the third button is group 2 only if counted from zero; here
    // "选答题" is group 2.
    EXPECT_EQ(w.CurrentGroupIndex, 2);
    EXPECT_EQ(list->currentRow(), 0) << "a group not visited yet starts at its first question";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());

    // Each group returns to the row it was left on: row 2 here and row 1 for the optional group.
    f.ChooseGroup(QStringLiteral("必答题"));
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(w.CurrentQNo, third);
    EXPECT_TRUE(S(w.tgMemo1->toPlainText()).starts_with("[3]"));
    f.ChooseGroup(QStringLiteral("选答题"));
    EXPECT_EQ(list->currentRow(), 1);
}

TEST(AnswerWindow, OperationGroupHandsOverToTheViewer) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.ChooseGroup(QStringLiteral("操作题"));

    // Choosing the operation group hides the answer window and shows the viewer instead.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.viewer->isVisible());
    EXPECT_FALSE(f.session->AnswerWindowActive) << "the main bar's button now acts on the viewer";
    EXPECT_EQ(S(f.bar->BitBtn3->text()), "隐藏");
    // The viewer's return target is the group left, 1 for "必答题", while the current group becomes
    // 3.
    EXPECT_EQ(w.ViewerReturnGroupIndex, 1);
    EXPECT_EQ(w.CurrentGroupIndex, 3);
    EXPECT_EQ(S(w.GroupBox2->title()), "题号 ");
    EXPECT_EQ(w.ListView1->count(), 2);
    EXPECT_EQ(S(w.Label3->text()), "（操作题）");
    EXPECT_EQ(S(w.tgMemo1->toPlainText()), "编辑 notes.txt") << "the question text alone, for the viewer";
    EXPECT_FALSE(w.opLabel->isHidden());
    // The operation instruction replaces the counter labels.
    EXPECT_TRUE(w.Label16->isHidden()) << "the instruction takes the counters' place";

    // Chosen again while current, the operation group becomes the group to return to.
    w.GroupButtons[2]->click();
    EXPECT_EQ(w.ViewerReturnGroupIndex, 3);

    // The folder link in the operation group opens the folder and brings the viewer up.
    w.show();
    EXPECT_TRUE(f.session->AnswerWindowActive);
    f.viewer->hide();
    QTest::mouseClick(w.Label2, Qt::LeftButton);
    ASSERT_EQ(f.openedFolders.size(), 1U);
    EXPECT_EQ(S(f.openedFolders[0]), f.session->StudentDir);
    EXPECT_TRUE(f.viewer->isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(S(f.bar->BitBtn3->text()), "显示");

    // A theory group puts the viewer away.
    w.show();
    f.viewer->show();
    f.ChooseGroup(QStringLiteral("必答题"));
    EXPECT_FALSE(f.viewer->isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.opLabel->isHidden());
    EXPECT_FALSE(w.Label16->isHidden());
}

TEST(AnswerWindow, FolderLinkOpensTheFolderOrSaysItIsMissing) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    // Outside the operation group the link opens the folder and the window stays.
    QTest::mouseClick(w.Label2, Qt::LeftButton);
    ASSERT_EQ(f.openedFolders.size(), 1U);
    EXPECT_TRUE(w.isVisible()) << "outside the operation group the window stays";
    EXPECT_TRUE(f.dialogs.shown().empty());

    // Points the link at a missing folder: nothing is opened, and an information dialog names the
    // path followed by two spaces.
    w.Label2->setText(QStringLiteral("/nowhere/考生文件夹"));
    QTest::mouseClick(w.Label2, Qt::LeftButton);
    EXPECT_EQ(f.openedFolders.size(), 1U);
    ASSERT_EQ(f.dialogs.shown().size(), 1U);
    EXPECT_EQ(f.dialogs.shown()[0].text, "/nowhere/考生文件夹  不存在！");
    EXPECT_EQ(f.dialogs.shown()[0].caption, "系统提示");
    EXPECT_EQ(f.dialogs.shown()[0].icon, platform::DialogIcon::Information);
}

TEST(AnswerWindow, PaperOfOperationQuestionsOnlyWaitsForTheExaminee) {
    AnswerWindowFixture f(OperationOnlyPaperSource());
    answer::Texam_form& w = f.LogIn();

    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.GroupCount, 1);
    // With only an operation group no group is opened at login, so the list is empty and the doubt
    // box and counters stay hidden until the group is chosen.
    EXPECT_TRUE(w.FirstGroupPending);
    EXPECT_TRUE(w.CurrentGroup.empty());
    EXPECT_EQ(w.ListView1->count(), 0);
    EXPECT_FALSE(w.fbiao->isVisible());
    EXPECT_TRUE(w.Label16->isHidden() && w.Label17->isHidden());
    EXPECT_FALSE(w.Label1->isHidden());
    EXPECT_FALSE(f.viewer->isVisible());

    f.ChooseGroup(QStringLiteral("操作题"));
    EXPECT_EQ(w.ListView1->count(), 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.viewer->isVisible());
}

}  // namespace
}  // namespace vantrel::test
