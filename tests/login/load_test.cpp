/*
 * Drives the exam client's login window with real key presses, mouse clicks and clipboard actions
 * on a prepared exam drive. After each step it checks what is left in the widgets, the in-memory
 * exam session, the answer database and the dialogs shown. LoginFixture starts the main bar as the
 * client starts and counts console openings instead of showing one. It can first plant a stored
 * examinee and simulate a new process, so that Open sees a previous run: StoreExaminee must come
 * before Open, and Open before any use of login. Every case builds its own fixture, so no dialog,
 * session or database state carries over between cases.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "answer/exam_main.h"
#include "app/main.h"
#include "db/query.h"
#include "login/load.h"
#include "login/login_record.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/string_utils.h"
#include "submit/client_link.h"
#include "support/answer_window_fixture.h"
#include "support/startup_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;

// The real main bar on a prepared drive, started as the client starts; its login window is the one under
// test. The console is replaced by a counter so that nothing blocks.
class LoginFixture : public StartupFixture {
  public:
    // The small prepared paper source is the default; cases that need other passwords or
    // encryption pass their own.
    explicit LoginFixture(const prepare::PaperSource& source = SmallPaperSource()) : StartupFixture(source) {}

    ~LoginFixture() {
        // bar is null when Open never ran, so teardown is skipped; the exam window is reached
        // through bar, so it is deleted while bar still exists.
        if (bar) {
            delete bar->ExamWindow;
            bar.reset();
        }
    }

    // Writes a stored examinee into the answer database, as a previous run of the client would have.
    void StoreExaminee(const std::string& ticket, const std::string& name, const std::string& password,
                       const std::string& absentFlag, int remainingSeconds) {
        // Start prepares the drive first so that the answer database exists to be written.
        Start();
        auto answers = AnswerDb();
        // The fixed exam number, session name, note and end time are what later cases compare
        // against, to tell whether a login kept or reset the stored row.
        answers->Execute(
            "update Texamconf set examineeid=?, username=?, paperpwd=?, abcentflag=?, examusetime=?, "
            "Exam_no=1, cc_name='morning', note='stored note', endtime=45000.5",
            {ticket, name, password, absentFlag, std::int64_t{remainingSeconds}});
        // One answered result and one file-time row stand for earlier answers; cases count them
        // afterwards to see whether they were discarded.
        answers->Execute("insert into Tresults (fiid, Q_no, Fitype, Done_s) values (1, 1, 0, '1')");
        answers->Execute("insert into Tfiletime (fname, initime) values ('notes.txt', 45000.25)");
        answers->Close();
        // Closing and then starting a new process makes the next Open read this row as a fresh
        // start of the client would.
        NewProcess();
    }

    void Open() {
        // context is declared before bar, so it is destroyed after the bar that was built on it.
        context = std::make_unique<app::AppContext>(Context());
        bar = std::make_unique<app::Tksmainform>(*context);
        // The counter lets cases check how many times a locked login asked for the console.
        bar->SetConsoleOpener([this] { ++consoleOpened; });
        // FormCreate is what brings up the login window; LoginWindow is asked for only after it.
        bar->FormCreate();
        login = bar->LoginWindow();
        ASSERT_NE(login, nullptr);
        // Focus assertions need the window to be active; without this wait, focusWidget could
        // still point elsewhere or be null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    }

    std::shared_ptr<db::Connection> AnswerDb() const {
        // Each call opens a new connection, so a case reads what was actually committed to the
        // file.
        return db::Connection::Open(exam.drive / "kexam_inf" / "vtexampaperdb", "ktrvbmwq");
    }

    // Types the ticket into both fields and confirms it with Enter.
    void EnterTicket(const QString& first, const QString& second) {
        // Enter in the first field moves focus to the second, and Enter in the second runs the
        // ticket check.
        QTest::keyClicks(login->Edit3, first);
        QTest::keyClick(login->Edit3, Qt::Key_Return);
        QTest::keyClicks(login->Edit1, second);
        QTest::keyClick(login->Edit1, Qt::Key_Return);
    }

    // Types text the way an input method commits it, character by character (Chinese included).
    static void Type(QWidget* widget, const QString& text) {
        for (QChar c : text) {
            // Sending each character as key text with no key code lets characters that have no
            // keyboard key reach the field.
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Returns an empty string when no dialog was shown, so it can be streamed into failure output
    // unconditionally.
    std::string LastMessage() const { return dialogs.shown().empty() ? "" : dialogs.shown().back().text; }

    std::unique_ptr<app::AppContext> context;
    std::unique_ptr<app::Tksmainform> bar;
    // Taken from bar once FormCreate has run; null until Open.
    login::Tload_form* login = nullptr;
    // Incremented by the console opener installed in Open.
    int consoleOpened = 0;
};

// The prepared paper with its first paper's password stored in capitals with blanks around it.
prepare::PaperSource PaddedPasswordSource(int encrypt) {
    prepare::PaperSource source = SmallPaperSource(encrypt);
    // Two leading blanks, one trailing blank and capitals; the password cases show that typed
    // "pw1" and "Pw1" both match it.
    source.papers[0].password = "  PW1 ";
    return source;
}

QWidget* Focused() {
    // Focus is read application-wide, so a check also fails if focus left the login window
    // altogether.
    return QApplication::focusWidget();
}

TEST(Login, OpensAsAnEmptyFormThatCannotBeClosed) {
    LoginFixture f;
    f.Open();
    login::Tload_form& w = *f.login;
    EXPECT_EQ(w.windowTitle(), "登录窗口");
    // The frame carries no close button and, on the next line, no minimize or maximize buttons.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "a fixed dialog";
    EXPECT_EQ(w.Label1->text(), "输入证号：");
    EXPECT_EQ(w.Label2->text(), "确认证号：");
    EXPECT_EQ(w.Label3->text(), "考生姓名：");
    EXPECT_EQ(w.Label4->text(), "试卷密码：");
    EXPECT_EQ(w.Edit1->toolTip(), "第 2 遍证号输完后请回车！");
    // All four fields are limited to 20 characters and start empty.
    for (QLineEdit* edit : {w.Edit3, w.Edit1, w.Edit4, w.Edit2}) {
        EXPECT_EQ(edit->maxLength(), 20);
        EXPECT_TRUE(edit->text().isEmpty());
    }
    // A screen reader names each field after its caption, which is tied to it.
    const std::pair<QLabel*, QLineEdit*> captions[] = {
        {w.Label1, w.Edit3}, {w.Label2, w.Edit1}, {w.Label3, w.Edit4}, {w.Label4, w.Edit2}};
    for (auto [label, edit] : captions) {
        EXPECT_EQ(label->buddy(), edit);
        // The accessible name is the caption without its trailing full-width colon, so appending
        // the colon must give the caption back.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name) + "：", label->text());
    }
    EXPECT_EQ(w.Edit2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.Edit3->isEnabled() && w.Edit1->isEnabled() && w.Edit4->isEnabled());
    EXPECT_FALSE(w.Edit4->isReadOnly());
    // The password field and the confirm button stay disabled until a ticket passes the check.
    EXPECT_FALSE(w.Edit2->isEnabled());
    EXPECT_FALSE(w.BitBtn1->isEnabled());
    EXPECT_TRUE(w.BitBtn3->isEnabled() && w.BitBtn2->isEnabled());
    EXPECT_EQ(w.BitBtn1->text(), "确定");
    EXPECT_EQ(w.BitBtn3->text(), "重输");
    EXPECT_EQ(w.BitBtn2->text(), "退出");
    EXPECT_TRUE(w.Label5->text().isEmpty());
    EXPECT_TRUE(w.Label5->font().underline());
    EXPECT_EQ(w.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Focused(), w.Edit3);
    // "0" means no stored examinee blocks the login; stored flags "1" and "2" give states "1" and
    // "2" in later cases.
    EXPECT_EQ(f.session->LoginState, "0");
    EXPECT_TRUE(f.dialogs.shown().empty());
    // Every caption is shown in full.
    for (QWidget* control : std::initializer_list<QWidget*>{w.Label1, w.Label2, w.Label3, w.Label4, w.BitBtn1,
                                                            w.BitBtn3, w.BitBtn2}) {
        // A control narrower than its size hint would clip its caption.
        EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
    }

    EXPECT_FALSE(w.close()) << "Alt+F4 and the window manager's close";
    // Escape, which would normally close a dialog, leaves the window up with the login still
    // pending.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.LoginPending());
}

TEST(Login, AnEnrolledExamineeLogsInWithEnterAndTheExamStarts) {
    LoginFixture f;
    std::vector<platform::WindowMessage> received;
    // A second messenger on the same runtime path registers as the companion window class and
    // records every message sent to it.
    platform::Messenger client(f.runtime.path());
    client.Register("Tqorvane", [&](const platform::WindowMessage& m) { received.push_back(m); });
    f.Open();
    login::Tload_form& w = *f.login;

    QTest::keyClick(w.Edit3, Qt::Key_Return);
    EXPECT_EQ(Focused(), w.Edit3) << "Enter in an empty first field does nothing";
    // The inner blanks are removed only when Enter confirms; the refused-ticket cases show that
    // Tab keeps them.
    QTest::keyClicks(w.Edit3, "10 01");
    QTest::keyClick(w.Edit3, Qt::Key_Return);
    EXPECT_EQ(Focused(), w.Edit1);
    QTest::keyClicks(w.Edit1, "1 001");
    // The check stays pending from typing in the second field until Enter runs it.
    EXPECT_TRUE(w.IdCheckPending());
    QTest::keyClick(w.Edit1, Qt::Key_Return);
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
    EXPECT_EQ(w.Edit3->text(), "1001") << "Enter removes the blanks of both fields";
    EXPECT_EQ(w.Edit1->text(), "1001");
    EXPECT_FALSE(w.Edit3->isEnabled() || w.Edit1->isEnabled());
    // The name comes from the enrolment row for the ticket and is then locked.
    EXPECT_EQ(w.Edit4->text(), "张三");
    EXPECT_TRUE(w.Edit4->isReadOnly()) << "the enrolled name cannot be changed";
    EXPECT_EQ(Focused(), w.Edit4);
    EXPECT_TRUE(w.Edit2->isEnabled() && w.BitBtn1->isEnabled());

    // Every later arrival in the name field checks again and ends in the same state.
    w.Edit2->setFocus();
    QTest::mouseClick(w.Edit4, Qt::LeftButton);
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
    EXPECT_EQ(w.Edit4->text(), "张三");
    EXPECT_TRUE(w.Edit2->isEnabled() && w.BitBtn1->isEnabled());

    // Enter in the name field only moves on to the password.
    QTest::keyClick(w.Edit4, Qt::Key_Return);
    EXPECT_EQ(Focused(), w.Edit2);
    QTest::keyClicks(w.Edit2, "pw1");
    // Enter in the password field submits the login just as the confirm button does.
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();

    EXPECT_FALSE(w.LoginPending());
    EXPECT_FALSE(w.isVisible());
    const app::ExamSession& s = *f.session;
    EXPECT_EQ(s.ExamineeId, "1001");
    EXPECT_EQ(s.ExamineeName, "张三");
    EXPECT_EQ(s.PaperPwd, "pw1");
    EXPECT_EQ(s.AbsentFlag, "1");
    EXPECT_EQ(s.ExamNo, 1);
    EXPECT_EQ(s.SessionName, "morning");
    EXPECT_EQ(s.PaperFileList, "notes.txt|sub/a.txt|b.txt|");
    // The package's 90 minutes give 90 × 60 = 5400 seconds, and the clock checkpoint starts at the
    // same value.
    EXPECT_EQ(s.ExamUseTime, 90 * 60);
    EXPECT_EQ(s.ClockCheckpoint, 90 * 60);
    // StartTick is the clock's millisecond tick in whole seconds, so a tick of 12345 ms gives 12.
    EXPECT_EQ(s.StartTick, static_cast<std::int64_t>(f.clock.TickCountMs() / 1000));
    // The typing time is read back from the row rather than being reset by the login.
    EXPECT_EQ(s.TypingUseTime, 300) << "reloaded from the row";

    auto answers = f.AnswerDb();
    db::Query row(answers);
    row.Open("select * from Texamconf");
    ASSERT_EQ(row.RecordCount(), 1);
    EXPECT_EQ(row.FieldByName("examineeid").AsString(), "1001");
    EXPECT_EQ(row.FieldByName("username").AsString(), "张三");
    EXPECT_EQ(row.FieldByName("paperpwd").AsString(), "pw1") << "as typed";
    EXPECT_EQ(row.FieldByName("abcentflag").AsString(), "1");
    EXPECT_EQ(row.FieldByName("paperpname").AsString(), "测试考试");
    EXPECT_EQ(row.FieldByName("examtime").AsInteger(), 90);
    EXPECT_EQ(row.FieldByName("examusetime").AsInteger(), 5400);
    EXPECT_EQ(row.FieldByName("Exam_no").AsInteger(), 1);
    EXPECT_EQ(row.FieldByName("cc_name").AsString(), "morning");
    // A fresh login resets the note to "?" and clears the end time; a resumed examinee keeps both,
    // as a later case shows.
    EXPECT_EQ(row.FieldByName("note").AsString(), "?");
    EXPECT_TRUE(row.FieldByName("endtime").IsNull());

    app::Tksmainform& bar = *f.bar;
    // The exam window exists only after a login has succeeded.
    ASSERT_NE(bar.ExamWindow, nullptr);
    EXPECT_TRUE(bar.ExamWindow->isVisible());
    EXPECT_EQ(bar.ExamWindow->windowTitle(), "测试考试");
    EXPECT_TRUE(bar.Timer1->isActive());
    EXPECT_TRUE(bar.SpeedButton1->isEnabled());
    // An ideographic space separates the ticket and the name on the bar.
    EXPECT_EQ(bar.Label2->text(), "证号：1001\u3000姓名：张三");
    EXPECT_EQ(bar.BitBtn2->text(), "交卷");
    EXPECT_TRUE(bar.BitBtn3->isEnabled());
    EXPECT_EQ(bar.BitBtn3->text(), "隐藏");

    auto announced = [&] {
        // The expected message is a client message whose lParam is 2; its wParam must carry the
        // bar's handle.
        return std::find_if(received.begin(), received.end(), [](const platform::WindowMessage& m) {
            return m.msg == platform::ClientMessage && m.lParam == 2;
        });
    };
    // Delivery is asynchronous, so up to 200 rounds of at most 5 ms of event processing, about one
    // second, are allowed before failing.
    for (int i = 0; i < 200 && announced() == received.end(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_NE(announced(), received.end()) << "the companion client hears of the login";
    EXPECT_EQ(announced()->wParam, bar.BarHandle());
}

struct TicketCase {
    const char* name;
    QString first;
    QString second;
    // True confirms each field with Tab instead of Enter, which keeps blanks in the ticket.
    bool confirmWithTab;
    // Expected text of the single error dialog.
    const char* message;
};

// Refused tickets: the message, the focus back in the first field, and both fields open again.
TEST(Login, RefusedTicketsSendTheExamineeBackToTheFirstField) {
    // Empty and blanks-only tickets get the same message as differing ones; tickets holding quotes
    // or comment markers are looked up as plain text and found not enrolled.
    const TicketCase cases[] = {
        {"entries differ", "1001", "1002", false, "2遍证号应一致且不能空，请重新输入！"},
        {"both empty", "", "", false, "2遍证号应一致且不能空，请重新输入！"},
        {"blanks only, by Tab", "  ", "  ", true, "2遍证号应一致且不能空，请重新输入！"},
        {"not enrolled", "1003", "1003", false, "输入的证号不在报名表中，\r\n请检查证号是否输错！"},
        {"blanks kept by Tab, so not enrolled", "10 01", "10 01", true,
         "输入的证号不在报名表中，\r\n请检查证号是否输错！"},
        {"apostrophe", "10'01", "10'01", false, "输入的证号不在报名表中，\r\n请检查证号是否输错！"},
        {"SQL in the ticket", "x'or'1'='1", "x'or'1'='1", false,
         "输入的证号不在报名表中，\r\n请检查证号是否输错！"},
        {"comment in the ticket", "1001'--", "1001'--", false,
         "输入的证号不在报名表中，\r\n请检查证号是否输错！"},
    };
    for (const TicketCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps dialogs and focus from one case out of the next.
        LoginFixture f;
        f.Open();
        login::Tload_form& w = *f.login;
        if (c.confirmWithTab) {
            QTest::keyClicks(w.Edit3, c.first);
            QTest::keyClick(w.Edit3, Qt::Key_Tab);
            QTest::keyClicks(w.Edit1, c.second);
            QTest::keyClick(w.Edit1, Qt::Key_Tab);
        } else {
            f.EnterTicket(c.first, c.second);
        }
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(f.dialogs.shown()[0].text, c.message);
        EXPECT_EQ(f.dialogs.shown()[0].caption, "输入错误");
        EXPECT_EQ(f.dialogs.shown()[0].icon, DialogIcon::Error);
        EXPECT_EQ(Focused(), w.Edit3);
        EXPECT_TRUE(w.Edit3->isEnabled() && w.Edit1->isEnabled());
        // The second field keeps the ticket exactly as typed, even with the blanks kept by Tab.
        EXPECT_EQ(w.Edit1->text(), c.second) << "the ticket as typed";
        EXPECT_FALSE(w.Edit2->isEnabled() || w.BitBtn1->isEnabled());
        // No name is filled in after a refusal.
        EXPECT_TRUE(w.Edit4->text().isEmpty());
    }
}

struct EnrolmentCase {
    const char* name;
    // Setup applied to the fixture before Open, so the window starts against that drive state.
    std::function<void(LoginFixture&)> arrange;
};

// Without an enrolment list any ticket passes and the name is typed by the examinee.
TEST(Login, WithoutAnEnrolmentListTheNameIsTyped) {
    const EnrolmentCase cases[] = {
        {"empty list",
         [](LoginFixture& f) {
             // An emptied table and a deleted file must both count as having no list.
             auto info = db::Connection::Open(f.exam.files.infoDb, "ktrvbmwq");
             info->Execute("delete from Texaminees");
         }},
        {"no enrolment database", [](LoginFixture& f) { fs::remove(f.exam.files.infoDb); }},
    };
    for (const EnrolmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoginFixture f;
        c.arrange(f);
        f.Open();
        login::Tload_form& w = *f.login;
        // The hyphenated ticket is in no list; without a list it passes unchanged.
        f.EnterTicket("2024-7", "2024-7");
        EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
        EXPECT_EQ(Focused(), w.Edit4);
        EXPECT_FALSE(w.Edit4->isReadOnly());
        // The name is sent through Type because its characters have no keyboard keys.
        f.Type(w.Edit4, "王五");
        QTest::keyClick(w.Edit4, Qt::Key_Return);
        QTest::keyClicks(w.Edit2, "PW2");
        // The confirm button completes the login just as Enter in the password field does.
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
        EXPECT_EQ(f.session->ExamineeId, "2024-7");
        EXPECT_EQ(f.session->ExamineeName, "王五");
        // Typing PW2 here leads to exam number 2, unlike pw1 with exam 1 in the enrolled case.
        EXPECT_EQ(f.session->ExamNo, 2);
    }
}

// An enrolment list that cannot be read is reported, and the ticket can be entered again at once.
TEST(Login, AnUnreadableEnrolmentListLeavesTheTicketFieldsUsable) {
    LoginFixture f;
    const fs::path saved = f.exam.files.infoDb.string() + ".saved";
    // The real list is moved aside and replaced by 4096 bytes of 'x', which cannot be opened as a
    // database.
    fs::rename(f.exam.files.infoDb, saved);
    WriteFile(f.exam.files.infoDb, std::string(4096, 'x'));
    f.Open();
    login::Tload_form& w = *f.login;
    f.EnterTicket("1002", "1002");
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    // Only the first line of the message is fixed; anything after the newline is not checked.
    EXPECT_EQ(f.LastMessage().substr(0, f.LastMessage().find('\n')), "报名表读取失败，请重试或请监考处理！");
    EXPECT_EQ(f.dialogs.shown()[0].caption, "错误");
    EXPECT_TRUE(w.Edit3->isEnabled() && w.Edit1->isEnabled());
    EXPECT_EQ(Focused(), w.Edit3);
    EXPECT_FALSE(w.Edit2->isEnabled() || w.BitBtn1->isEnabled());

    // After restoring the list the fields are cleared by hand, since the refusal kept their text.
    fs::rename(saved, f.exam.files.infoDb);
    w.Edit3->clear();
    w.Edit1->clear();
    f.EnterTicket("1002", "1002");
    // The count stays at 1, so the second attempt raised no new dialog.
    EXPECT_EQ(f.dialogs.shown().size(), 1u) << f.LastMessage();
    EXPECT_EQ(w.Edit4->text(), "李四");
    EXPECT_EQ(Focused(), w.Edit4);
}

TEST(Login, StartAgainEmptiesTheFormAndFreesTheName) {
    LoginFixture f;
    f.Open();
    login::Tload_form& w = *f.login;
    f.EnterTicket("1002", "1002");
    ASSERT_EQ(w.Edit4->text(), "李四");
    ASSERT_TRUE(w.Edit4->isReadOnly());
    // A password character is typed so that the reset can be seen to clear it as well.
    QTest::keyClicks(w.Edit2, "x");

    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    for (QLineEdit* edit : {w.Edit3, w.Edit1, w.Edit4, w.Edit2}) {
        EXPECT_TRUE(edit->text().isEmpty());
    }
    // The name field is writable again after the reset.
    EXPECT_FALSE(w.Edit4->isReadOnly());
    EXPECT_TRUE(w.Edit3->isEnabled() && w.Edit1->isEnabled());
    EXPECT_FALSE(w.Edit2->isEnabled() || w.BitBtn1->isEnabled());
    EXPECT_EQ(Focused(), w.Edit3);
}

TEST(Login, ForbiddenTicketCharactersEmptyTheForm) {
    // Each of the ten characters gets its own run with a ticket that has it in the middle.
    const QString forbidden = QStringLiteral("\\/?*\"><|:_");
    for (QChar c : forbidden) {
        SCOPED_TRACE(QString(c).toStdString());
        LoginFixture f;
        // Without a list the ticket passes the first check, so the character is caught only at
        // confirm.
        fs::remove(f.exam.files.infoDb);
        f.Open();
        login::Tload_form& w = *f.login;
        const QString ticket = QStringLiteral("10") + c + QStringLiteral("01");
        f.EnterTicket(ticket, ticket);
        f.Type(w.Edit4, "王五");
        QTest::keyClicks(w.Edit2, "PW1");
        // Nothing is reported before confirming: the forbidden character gets through the ticket
        // and name steps.
        ASSERT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(f.dialogs.shown()[0].text, "证号中不能有“_*?<>\\/:\"|”符号！请重输。");
        EXPECT_EQ(f.dialogs.shown()[0].caption, "系统提示");
        EXPECT_EQ(f.dialogs.shown()[0].icon, DialogIcon::Error);
        for (QLineEdit* edit : {w.Edit3, w.Edit1, w.Edit4, w.Edit2}) {
            EXPECT_TRUE(edit->text().isEmpty());
        }
        EXPECT_EQ(Focused(), w.Edit3);
        // The refusal records no examinee in the session.
        EXPECT_TRUE(f.session->ExamineeId.empty());
    }
}

TEST(Login, AMissingNameOrPasswordIsAskedFor) {
    struct Case {
        const char* name;
        const char* password;
        const char* message;
        const char* caption;
    };
    // A missing name and a missing password are reported under different captions.
    const Case cases[] = {
        {"", "PW1", "请输入姓名", "系统提示"},
        {"王五", "", "请输入试卷密码", "输入错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LoginFixture f;
        // Without a list the name field stays empty and writable.
        fs::remove(f.exam.files.infoDb);
        f.Open();
        login::Tload_form& w = *f.login;
        f.EnterTicket("1001", "1001");
        f.Type(w.Edit4, c.name);
        QTest::keyClicks(w.Edit2, c.password);
        // Focus is set on the password field so that Enter submits from there even when nothing
        // was typed into it.
        w.Edit2->setFocus();
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(f.dialogs.shown()[0].text, c.message);
        EXPECT_EQ(f.dialogs.shown()[0].caption, c.caption);
        // In both cases focus returns to the name field and the login stays pending.
        EXPECT_EQ(Focused(), w.Edit4);
        EXPECT_TRUE(w.LoginPending());
    }
}

// The stored password is deciphered when the paper is enciphered, trimmed, and compared without regard to
// case; what the examinee typed is not trimmed.
TEST(Login, PaperPasswordsMatchAsStoredValuesAreRead) {
    struct Case {
        int encrypt;
        const char* typed;
        bool matches;
    };
    // With encryption off, the stored "  PW1 " matches any case of pw1 but not a typed leading or
    // trailing blank or the shorter "pw"; with it on, "PW2" matches too.
    const Case cases[] = {
        {0, "pw1", true}, {0, "Pw1", true}, {0, " pw1", false}, {0, "pw1 ", false},
        {0, "pw", false}, {1, "pw1", true}, {1, " pw1", false}, {1, "PW2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("encrypt ") + std::to_string(c.encrypt) + " typed \"" + c.typed + "\"");
        // The padded password is set before the drive is prepared from the source.
        LoginFixture f(PaddedPasswordSource(c.encrypt));
        f.Open();
        login::Tload_form& w = *f.login;
        f.EnterTicket("1001", "1001");
        // Enter in the locked name field just moves on to the password.
        QTest::keyClick(w.Edit4, Qt::Key_Return);
        QTest::keyClicks(w.Edit2, c.typed);
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        if (c.matches) {
            EXPECT_TRUE(f.dialogs.shown().empty()) << f.LastMessage();
            EXPECT_FALSE(w.LoginPending());
            // The session keeps the password as typed, so "Pw1" stays "Pw1".
            EXPECT_EQ(f.session->PaperPwd, c.typed);
        } else {
            ASSERT_EQ(f.dialogs.shown().size(), 1u);
            EXPECT_EQ(f.dialogs.shown()[0].text, "试卷密码错误！");
            EXPECT_EQ(f.dialogs.shown()[0].caption, "输入错误");
            EXPECT_EQ(Focused(), w.Edit4);
            // A wrong password empties the password field and sends focus back to the name field.
            EXPECT_TRUE(w.Edit2->text().isEmpty());
            EXPECT_TRUE(w.LoginPending());
        }
    }
}

// A new examinee's login discards the previous examinee's answers first, even when the password is then
// wrong; the session row is left alone.
TEST(Login, ANewExamineeDiscardsThePreviousAnswersEvenWithAWrongPassword) {
    LoginFixture f;
    // The stored examinee has another ticket and flag "2", so the new ticket is not blocked.
    f.StoreExaminee("1002", "李四", "PW1", "2", 0);
    f.Open();
    login::Tload_form& w = *f.login;
    f.EnterTicket("1001", "1001");
    QTest::keyClick(w.Edit4, Qt::Key_Return);
    QTest::keyClicks(w.Edit2, "wrong");
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    // The password is refused, yet the counts below show that the earlier answers were already
    // discarded.
    ASSERT_EQ(f.LastMessage(), "试卷密码错误！");

    auto answers = f.AnswerDb();
    db::Query count(answers);
    // Both tables are counted in a single row.
    count.Open("select (select count(*) from Tresults) as r, (select count(*) from Tfiletime) as t");
    EXPECT_EQ(count.FieldByName("r").AsInteger(), 0);
    EXPECT_EQ(count.FieldByName("t").AsInteger(), 0);
    db::Query row(answers);
    row.Open("select * from Texamconf");
    // The session row still holds the previous examinee and flag.
    EXPECT_EQ(row.FieldByName("examineeid").AsString(), "1002");
    EXPECT_EQ(row.FieldByName("abcentflag").AsString(), "2");
}

// A login whose session row cannot be written, or whose reopening of the answer database fails, leaves
// the session in memory as the row holds it and the connection usable: the next "确定" completes it.
TEST(Login, AFailedWriteOrReopenLeavesSessionAndRowInAgreement) {
    // The two failure routes run in turn, each on a new fixture.
    for (const bool reopenFails : {false, true}) {
        SCOPED_TRACE(reopenFails ? "the reopen fails" : "the row is refused");
        LoginFixture f;
        f.Open();
        login::Tload_form& w = *f.login;
        const fs::path file = f.exam.drive / "kexam_inf" / "vtexampaperdb";
        const fs::path away = file.string() + ".away";
        if (reopenFails) {
            fs::rename(file, away);  // the open connection keeps working on the moved file
        } else {
            // An aborting trigger on updates makes writing the session row fail, as a full disk
            // would.
            f.sessionDb->adocon()->Execute(
                "create trigger refuse before update on Texamconf begin select raise(abort, 'disk full'); "
                "end");
        }
        f.EnterTicket("1001", "1001");
        QTest::keyClick(w.Edit4, Qt::Key_Return);
        QTest::keyClicks(w.Edit2, "PW1");
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        // Exactly one dialog reports the failure.
        ASSERT_EQ(f.dialogs.shown().size(), 1U);
        EXPECT_TRUE(w.LoginPending());

        // The session connection is still open after either failure.
        ASSERT_TRUE(f.sessionDb->IsOpen());
        db::Query row(f.sessionDb->adocon());
        row.Open("select * from Texamconf");
        const app::ExamSession& s = *f.session;
        // Memory must agree with the row field by field, so a half-done login cannot leave them
        // apart.
        EXPECT_EQ(s.ExamineeId, row.FieldByName("examineeid").AsString());
        EXPECT_EQ(s.ExamNo, row.FieldByName("Exam_no").AsInteger());
        EXPECT_EQ(s.SessionName, row.FieldByName("cc_name").AsString());
        EXPECT_EQ(s.ExamUseTime, row.FieldByName("examusetime").AsInteger());
        row.Close();

        // The failure is undone before retrying.
        if (reopenFails) {
            fs::rename(away, file);
        } else {
            f.sessionDb->adocon()->Execute("drop trigger refuse");
        }
        // Enter again in the password field retries; no further dialog appears.
        QTest::keyClick(w.Edit2, Qt::Key_Return);
        EXPECT_EQ(f.dialogs.shown().size(), 1U) << f.LastMessage();
        EXPECT_FALSE(w.LoginPending());
        EXPECT_EQ(s.ExamineeId, "1001");
        EXPECT_EQ(s.ExamNo, 1);
    }
}

TEST(Login, AnUnfinishedStoredExamineeLocksTheWindowUntilTheInvigilatorResumes) {
    LoginFixture f;
    // Flag "1" with 1234 seconds left marks an examinee who has not handed in.
    f.StoreExaminee("1001", "张三", "pw1", "1", 1234);
    f.Open();
    login::Tload_form& w = *f.login;
    const app::ExamSession& s = *f.session;

    // The lock is reported as soon as the window opens, before any ticket is typed.
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    EXPECT_EQ(f.dialogs.shown()[0].text, "前场考生尚未交卷，请监考处理！");
    EXPECT_EQ(f.dialogs.shown()[0].caption, "错误");
    EXPECT_EQ(f.dialogs.shown()[0].icon, DialogIcon::Error);
    EXPECT_EQ(w.Label5->text(), "前场考生尚未交卷，请监考处理！");
    EXPECT_EQ(s.LoginState, "1");
    EXPECT_EQ(s.PendingNotice, "当前考生尚未交卷，请处理！");
    // The console is asked for exactly once.
    EXPECT_EQ(f.consoleOpened, 1);
    // The fields are filled from the stored row.
    EXPECT_EQ(w.Edit3->text(), "1001");
    EXPECT_EQ(w.Edit1->text(), "1001");
    EXPECT_EQ(w.Edit4->text(), "张三");
    EXPECT_EQ(w.Edit2->text(), "pw1");
    // All four fields and the start-again and confirm buttons are disabled.
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.Edit3, w.Edit1, w.Edit4, w.Edit2, w.BitBtn3, w.BitBtn1}) {
        EXPECT_FALSE(control->isEnabled());
    }

    // The console's "续考".
    f.session->ResumeGranted = true;
    f.session->PendingNotice.clear();
    w.BitBtn1->setEnabled(true);
    w.stulogin();
    // Resuming raises no new dialog.
    EXPECT_EQ(f.dialogs.shown().size(), 1u) << f.LastMessage();
    EXPECT_FALSE(w.LoginPending());
    EXPECT_EQ(s.ExamUseTime, 1234) << "the remaining time is kept";

    auto answers = f.AnswerDb();
    db::Query row(answers);
    row.Open("select * from Texamconf");
    // Unlike a fresh login, resuming keeps the stored time, note, end time and answers.
    EXPECT_EQ(row.FieldByName("examusetime").AsInteger(), 1234);
    EXPECT_EQ(row.FieldByName("note").AsString(), "stored note");
    EXPECT_DOUBLE_EQ(row.FieldByName("endtime").AsDateTime(), 45000.5);
    db::Query results(answers);
    results.Open("select count(*) as n from Tresults");
    EXPECT_EQ(results.FieldByName("n").AsInteger(), 1) << "the answers are kept";
}

TEST(Login, ASubmittedExamineeCannotLogInAgainButAnotherCan) {
    LoginFixture f;
    // Flag "2" with no time left marks an examinee who has handed in.
    f.StoreExaminee("1001", "张三", "pw1", "2", 0);
    f.Open();
    login::Tload_form& w = *f.login;
    app::ExamSession& s = *f.session;
    // The state is set at Open, but nothing is said yet.
    EXPECT_EQ(s.LoginState, "2");
    EXPECT_TRUE(f.dialogs.shown().empty()) << "nothing is said until the ticket is typed";
    EXPECT_EQ(f.consoleOpened, 0);

    // Typing the handed-in ticket raises the message, opens the console and locks the form.
    f.EnterTicket("1001", "1001");
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    EXPECT_EQ(f.dialogs.shown()[0].text, "你已交卷，请监考处理！");
    EXPECT_EQ(f.dialogs.shown()[0].caption, "错误");
    EXPECT_EQ(w.Label5->text(), "已交卷，再次登录，请监考处理！");
    EXPECT_EQ(s.PendingNotice, "当前考生已交卷，请处理！");
    EXPECT_EQ(s.LoginState, "2");
    EXPECT_EQ(f.consoleOpened, 1);
    // The pending ticket check is finished, not left waiting.
    EXPECT_FALSE(w.IdCheckPending());
    EXPECT_EQ(w.Edit4->text(), "张三");
    EXPECT_EQ(w.Edit2->text(), "pw1");
    EXPECT_FALSE(w.BitBtn1->isEnabled() || w.BitBtn3->isEnabled());
    EXPECT_FALSE(w.Edit3->isEnabled() || w.Edit1->isEnabled());

    // Another examinee at the same workstation (the invigilator let the window start again).
    w.BitBtn3Click();
    f.EnterTicket("1002", "1002");
    EXPECT_EQ(f.dialogs.shown().size(), 1u) << f.LastMessage();
    // A different ticket clears both the state and the notice.
    EXPECT_EQ(s.LoginState, "0");
    EXPECT_TRUE(s.PendingNotice.empty());

    // Going back to the handed-in ticket after another one passed is refused all the same.
    w.BitBtn3Click();
    f.EnterTicket("1001", "1001");
    EXPECT_EQ(f.LastMessage(), "你已交卷，请监考处理！");
    // Each refusal of the handed-in ticket opens the console again.
    EXPECT_EQ(f.consoleOpened, 2);
    EXPECT_EQ(s.LoginState, "2");
    w.BitBtn3Click();
    f.EnterTicket("1002", "1002");
    EXPECT_EQ(s.LoginState, "0");
    // Logging in as the other ticket starts with flag "1" and a full 5400 seconds, inheriting
    // nothing.
    QTest::keyClick(w.Edit4, Qt::Key_Return);
    QTest::keyClicks(w.Edit2, "pw2");
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    EXPECT_FALSE(w.LoginPending());
    EXPECT_EQ(s.ExamineeId, "1002");
    EXPECT_EQ(s.AbsentFlag, "1");
    EXPECT_EQ(s.ExamUseTime, 5400);
}

// The companion client's automatic login never takes over a stored examinee's record: not one who has not
// handed in (the invigilator decides), not a handed-in one under the same ticket; a new ticket after a
// handed-in examinee starts afresh.
TEST(Login, TheCompanionsAutomaticLoginNeverTakesOverAStoredRecord) {
    prepare::PaperSource source = SmallPaperSource();
    // The first paper's password is the one used by the automatic login, so the companion's
    // message can complete a login.
    source.papers[0].password = submit::AutomaticLoginPassword;
    const struct {
        const char* absentFlag;
        const char* storedTicket;
        bool logsIn;
        // Count of answered rows left after the message: 1 when kept, 0 when discarded.
        std::int64_t answersLeft;  // of the stored examinee
    } cases[] = {
        {"1", "1001", false, 1},
        {"2", "100057", false, 1},
        {"2", "1001", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.absentFlag) + " " + c.storedTicket);
        LoginFixture f(source);
        f.StoreExaminee(c.storedTicket, "张三", "pw1", c.absentFlag, 600);
        f.Open();
        f.session->LocalAddress = "10.0.0.5";  // seat 7: ticket 100057
        platform::Messenger companion(f.runtime.path());
        // The companion posts a client message with wParam 7 and lParam 25 to the bar; only the
        // outcome is checked.
        ASSERT_TRUE(companion.PostMessage(f.bar->BarHandle(), platform::ClientMessage, 7, 25));
        // Waiting 300 ms and then draining events lets the posted message be handled.
        QTest::qWait(300);
        QCoreApplication::processEvents();
        // A login counts only if the session holds the automatic ticket and an exam window exists.
        EXPECT_EQ(f.session->ExamineeId == "100057" && f.bar->ExamWindow != nullptr, c.logsIn);
        db::Query results(f.AnswerDb());
        // Counts the answered rows left over from the stored examinee.
        results.Open("select count(*) as n from Tresults where Done_s='1'");
        EXPECT_EQ(results.FieldByName("n").AsInteger(), c.answersLeft);
    }
}

TEST(Login, PastingIntoTheTicketFieldsIsDefeated) {
    LoginFixture f;
    f.Open();
    login::Tload_form& w = *f.login;
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText("1001");
    // Ctrl+V in the first field inserts nothing and also empties the clipboard.
    QTest::keyClick(w.Edit3, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(w.Edit3->text().isEmpty());
    EXPECT_TRUE(clipboard->text().isEmpty());

    clipboard->setText("1001");
    // The clipboard is refilled first, so the empty field shows that Shift+Insert was blocked as
    // well.
    QTest::keyClick(w.Edit1, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(w.Edit1->text().isEmpty()) << "the other paste key";

    clipboard->setText("1001");
    // Pressing the right button empties the clipboard on the press itself.
    QTest::mousePress(w.Edit1, Qt::RightButton);
    EXPECT_TRUE(clipboard->text().isEmpty()) << "emptied before the menu appears";

    clipboard->setText("张三");
    QTest::keyClick(w.Edit4, Qt::Key_V, Qt::ControlModifier);
    // The name field pastes normally.
    EXPECT_EQ(w.Edit4->text(), "张三") << "the name may be pasted";
}

TEST(Login, QuitEndsTheProgram) {
    LoginFixture f;
    f.Open();
    QTest::mouseClick(f.login->BitBtn2, Qt::LeftButton);
    // Quitting requests termination, and a close guard of 0 lets the close go ahead.
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_EQ(f.bar->CloseGuard(), 0);
}

}  // namespace
}  // namespace vantrel::test

namespace vantrel::test {
namespace {

// An exam length the clock cannot hold (minutes × 60 beyond 32 bits, or nothing at all) would start a clock
// that hands the exam in at once: the login is refused with a message and nothing is written.
TEST(Login, AnExamLengthOutsideOneMinuteToADayIsRefused) {
    // 35791395 × 60 = 2,147,483,700, just past 2,147,483,647, the largest 32-bit signed value,
    // whereas 35791394 gives 2,147,483,640; 1441 is one minute past a day; 0 and -5 are below one
    // minute.
    for (const std::string length : {"35791395", "2147483647", "1441", "0", "-5"}) {
        SCOPED_TRACE("examtime=" + length);
        AnswerWindowFixture f;
        RewritePackageConfig(f.exam, [&](std::string ini) {
            // Only the examtime line of the package configuration is changed.
            return ReplaceAll(ini, "examtime=90\n", "examtime=" + length + "\n");
        });
        // The refused login makes LogIn throw.
        EXPECT_THROW(f.LogIn(), std::runtime_error);
        const std::vector<std::string> messages = f.Messages();
        ASSERT_FALSE(messages.empty());
        // The message must begin with the refusal text followed by a newline; the rest is not
        // checked.
        EXPECT_TRUE(messages.back().starts_with(std::string(login::ExamLengthRefusedText) + "\n"))
            << messages.back();
        // The exam clock was never started.
        EXPECT_FALSE(f.bar->Timer1->isActive());
        auto answers = db::Connection::Open(f.exam.drive / "kexam_inf" / "vtexampaperdb", "ktrvbmwq");
        db::Query row(answers);
        row.Open("select * from Texamconf");
        // The examinee column stays empty, so the refused login wrote nothing.
        EXPECT_EQ(row.FieldByName("examineeid").AsString(), "") << "no login was recorded";
    }
    AnswerWindowFixture f;
    // 1440 minutes is exactly a day: 1440 × 60 = 86400 seconds, which is accepted.
    RewritePackageConfig(f.exam,
                         [](std::string ini) { return ReplaceAll(ini, "examtime=90\n", "examtime=1440\n"); });
    f.LogIn();
    EXPECT_EQ(f.session->ExamUseTime, 86400) << "a day is the longest exam";
}

// A remaining time stored beyond what the clock holds (by a client before the bound) resumes as a day.
TEST(Login, AStoredRemainingTimeBeyondADayIsReadAsADay) {
    LoginFixture f;
    // Two billion seconds fits in 32 bits but is far beyond a day; when the stored row is read
    // back, the remaining time is cut to 86400.
    f.StoreExaminee("1001", "张三", "pw1", "1", 2'000'000'000);
    f.Open();
    EXPECT_EQ(f.session->ExamUseTime, 86400);
}

}  // namespace
}  // namespace vantrel::test
