/*
 * Checks the main bar Tksmainform against a prepared exam drive, with a fake clock and scripted
 * dialogs. It checks the bar's thin frameless layout, its three states (after startup, during the
 * exam, after submission), the confirmations behind exit and submit, and how a time-up submission
 * and a later "yes" interact. It also checks the query's hand-off to a warning program, how hidden
 * windows are brought back on screen, the hot keys and companion messages, the console button and
 * the refusal to be minimised. BarRig wires one bar to one viewer, and each test drives the bar
 * through Timer1Timer, button clicks or posted messages.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "answer/Ushowtimu.h"
#include "app/hot_key.h"
#include "app/main.h"
#include "db/query.h"
#include "platform/window_message.h"
#include "services/string_utils.h"
#include "session/warning_program.h"
#include "submit/checkresult.h"
#include "submit/local_submission.h"
#include "support/startup_fixture.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogResult;

// A real main bar over a prepared exam drive, with the viewer beside it; the console only counts openings.
struct BarRig {
    // The viewer is linked to the bar, and the console opener is replaced by a counter, so
    // clicking BitBtn1 opens nothing.
    BarRig() {
        bar.Viewer = &viewer;
        bar.SetConsoleOpener([this] { ++consoleOpenings; });
    }

    // FormCreate must end at the login screen before any test goes further.
    void Start() { ASSERT_EQ(bar.FormCreate(), app::StartupOutcome::LoginShown); }

    // What the login leaves behind for the bar.
    void LogIn(std::int32_t remaining) {
        db::Query& row = f.sessionDb->ADOQy1();
        row.Edit();
        row.SetField("examineeid", std::string("1001"));
        row.SetField("username", std::string("张三"));
        row.SetField("abcentflag", std::string("1"));
        row.SetField("examusetime", std::int64_t{remaining});
        row.Post();
        app::ExamSession& s = *f.session;
        s.ExamineeId = "1001";
        s.ExamineeName = "张三";
        s.ExamUseTime = remaining;
        s.StartTick = static_cast<std::int64_t>(f.clock.TickCountMs() / 1000);
        s.ClockCheckpoint = remaining;
        bar.SetIdentityText("证号：1001\u3000姓名：张三");
        bar.EnterExamState();
    }

    // Computes the completion report from the session's paper file list and folder list, the same
    // report the bar puts into its question and the note.
    std::string Report() {
        return submit::checkresult(context, f.session->PaperFileList, f.session->DirList);
    }
    db::Query& Row() { return f.sessionDb->ADOQy1(); }

    // Declaration order matters: the fixture, then the context built from it, then the bar, then
    // the viewer, which takes the bar.
    StartupFixture f;
    app::AppContext context = f.Context();
    app::Tksmainform bar{context};
    answer::TFUshowtimu viewer{context, bar};
    int consoleOpenings = 0;
};

// The expected state of the bar: whether Timer1 runs, whether the query button is enabled, and the
// caption and enabled state of BitBtn2 and BitBtn3.
struct BarState {
    bool clock;
    bool query;
    const char* exitOrSubmit;
    bool exitOrSubmitEnabled;
    const char* showOrHide;
    bool showOrHideEnabled;
};

void ExpectState(const app::Tksmainform& bar, const BarState& state) {
    EXPECT_EQ(bar.Timer1->isActive(), state.clock);
    EXPECT_EQ(bar.SpeedButton1->isEnabled(), state.query);
    EXPECT_EQ(bar.BitBtn2->text().toStdString(), state.exitOrSubmit);
    EXPECT_EQ(bar.BitBtn2->isEnabled(), state.exitOrSubmitEnabled);
    EXPECT_EQ(bar.BitBtn3->text().toStdString(), state.showOrHide);
    EXPECT_EQ(bar.BitBtn3->isEnabled(), state.showOrHideEnabled);
    EXPECT_TRUE(bar.BitBtn1->isEnabled()) << "the console is always within reach";
}

// Every caption must be readable in full inside its control.
void ExpectCaptionsFit(const app::Tksmainform& bar) {
    // A caption fits when its horizontal advance in the control's own font is no wider than the
    // control.
    for (const QLabel* label : {bar.Label2, bar.Label1, bar.Label3}) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
    for (const QAbstractButton* button :
         std::vector<const QAbstractButton*>{bar.SpeedButton1, bar.BitBtn2, bar.BitBtn3, bar.BitBtn1}) {
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << button->text().toStdString();
    }
}

void SaveScreenshot(app::Tksmainform& bar, const char* name) {
    // Saves a grab only when the screenshot folder variable is set.
    if (const char* folder = std::getenv("VANTREL_SCREENSHOT_DIR")) {
        bar.grab().save(QString::fromStdString((fs::path(folder) / name).string()));
    }
}

TEST(MainBar, IsAThinStripOnTopOfTheScreen) {
    BarRig rig;
    rig.Start();
    const app::Tksmainform& bar = rig.bar;
    EXPECT_EQ(bar.size(), QSize(638, 19));
    // Centred horizontally one pixel below the top, for example x = (1920 − 638) / 2 = 641 on a
    // 1920-pixel-wide screen.
    EXPECT_EQ(bar.pos(), QPoint((QGuiApplication::primaryScreen()->geometry().width() - 638) / 2, 1));
    EXPECT_TRUE(bar.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(bar.windowFlags() & Qt::WindowStaysOnTopHint);

    // Each control's expected geometry, font size in pixels and tool tip; the tool tip also labels
    // failures.
    const struct {
        const QWidget* control;
        QRect geometry;
        int fontPixels;
        const char* toolTip;
    } controls[] = {
        {bar.Label2, {4, 2, 322, 15}, 13, ""},
        {bar.Label1, {330, 2, 114, 15}, 13, ""},
        {bar.Label3, {444, 4, 31, 13}, 12, ""},
        {bar.SpeedButton1, {478, 2, 36, 15}, 12, "查询答题情况"},
        {bar.BitBtn2, {519, 2, 36, 15}, 12, "交卷或退出考试"},
        {bar.BitBtn3, {560, 2, 36, 15}, 12, "隐藏或显示答题界面"},
        {bar.BitBtn1, {599, 2, 36, 15}, 12, "进入监考管理"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.toolTip;
        EXPECT_EQ(c.control->font().pixelSize(), c.fontPixels) << c.toolTip;
        EXPECT_EQ(c.control->toolTip().toStdString(), c.toolTip);
    }
    EXPECT_EQ(bar.Label1->text().toStdString(), "倒计时");
    EXPECT_EQ(bar.Label3->text().toStdString(), "离线");
}

TEST(MainBar, GoesThroughItsThreeStates) {
    BarRig rig;
    rig.Start();
    rig.bar.show();
    // After startup the clock is off, BitBtn2 offers exit and BitBtn3's show is disabled, since
    // there is nothing to show yet.
    ExpectState(rig.bar, {false, true, "退出", true, "显示", false});
    EXPECT_EQ(rig.bar.Label2->text().toStdString(), "证号：           \u3000姓名：");
    ExpectCaptionsFit(rig.bar);
    SaveScreenshot(rig.bar, "bar_after_startup.png");

    rig.LogIn(5400);
    rig.f.clock.Advance(1000);
    // One tick after login, the timer runs, BitBtn2 turns into submit, BitBtn3 into hide, and 5400
    // s shows as 90 minutes in blue.
    rig.bar.Timer1Timer();
    ExpectState(rig.bar, {true, true, "交卷", true, "隐藏", true});
    EXPECT_EQ(rig.bar.Label1->text().toStdString(), "90 分 0 秒");
    EXPECT_EQ(rig.bar.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    ExpectCaptionsFit(rig.bar);
    SaveScreenshot(rig.bar, "bar_exam_under_way.png");

    // The grace time runs in red.
    rig.f.session->ExamUseTime = -61;
    rig.bar.Timer1Timer();
    EXPECT_EQ(rig.bar.Label1->text().toStdString(), "0 分 59 秒");
    EXPECT_EQ(rig.bar.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // The grace time is used up: the bar submits by itself.
    rig.viewer.show();
    // At −120 the grace is used up, so this tick submits, disables every control except the
    // console button and hides the viewer.
    rig.f.session->ExamUseTime = -120;
    rig.bar.Timer1Timer();
    ExpectState(rig.bar, {false, false, "交卷", false, "隐藏", false});
    EXPECT_EQ(rig.bar.Label1->text().toStdString(), "时间到，自动交卷...");
    EXPECT_FALSE(rig.viewer.isVisible());
    EXPECT_EQ(rig.Row().FieldByName("abcentflag").AsString(), "2");
    EXPECT_EQ(rig.Row().FieldByName("note").AsString(), rig.Report() + "\r\n\r\n确定后将开始交卷。");
    ASSERT_FALSE(rig.f.dialogs.shown().empty());
    // No companion client, no disk copy, and no warning program in the program folder: the final word
    // comes in a message box.
    EXPECT_EQ(rig.f.dialogs.shown().back().text, "\r\n网络故障，交卷失败！请监考处理。");
    ExpectCaptionsFit(rig.bar);
    SaveScreenshot(rig.bar, "bar_submitted.png");
}

TEST(MainBar, ExitAndSubmitAskFirstAndGuardTheBarAfterwards) {
    // Each case: whether an examinee is logged in, the answer given to the question, whether the
    // bar then asks to terminate, whether the row is marked submitted, and the close guard
    // expected afterwards.
    const struct {
        const char* name;
        bool loggedIn;
        DialogResult answer;
        bool ends;
        bool submitted;
        int guard;
    } cases[] = {
        {"exit, yes", false, DialogResult::Yes, true, false, 0},
        {"exit, no", false, DialogResult::No, false, false, 0},
        {"submit, yes", true, DialogResult::Yes, true, true, 0},
        {"submit, no", true, DialogResult::No, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarRig rig;
        rig.Start();
        if (c.loggedIn) {
            rig.LogIn(3000);
        }
        rig.viewer.show();
        rig.f.dialogs.Answer(c.answer);
        rig.bar.BitBtn2->click();

        ASSERT_FALSE(rig.f.dialogs.shown().empty());
        const ShownDialog& question = rig.f.dialogs.shown()[0];
        const std::string text = c.loggedIn ? rig.Report() + "\r\n确实要交卷吗？" : "真的要退出吗？";
        EXPECT_EQ(question.text, text);
        EXPECT_EQ(question.caption, c.loggedIn ? "交卷结果提示" : "系统提示");
        EXPECT_EQ(question.icon, platform::DialogIcon::Question);
        EXPECT_EQ(question.buttons, platform::DialogButtons::YesNo);
        // The exam windows are hidden before the question is asked, so BitBtn3 reads show whatever
        // the answer.
        EXPECT_FALSE(rig.viewer.isVisible()) << "the exam windows are hidden whatever the answer";
        EXPECT_EQ(rig.bar.BitBtn3->text().toStdString(), "显示");

        EXPECT_EQ(rig.bar.TerminateRequested(), c.ends);
        EXPECT_EQ(rig.Row().FieldByName("abcentflag").AsString() == "2", c.submitted);
        if (c.submitted) {
            EXPECT_EQ(rig.Row().FieldByName("note").AsString(), text);
            ExpectState(rig.bar, {false, false, "交卷", false, "显示", false});
            EXPECT_EQ(rig.f.dialogs.shown().back().text, "\r\n网络故障，交卷失败！请监考处理。");
        } else if (c.loggedIn) {
            ExpectState(rig.bar, {true, true, "交卷", true, "显示", true});
        }
        // After a declined submission the guard is 1 and close() is refused; in every other case
        // the guard is 0 and the bar closes.
        EXPECT_EQ(rig.bar.CloseGuard(), c.guard);
        EXPECT_EQ(rig.bar.close(), c.guard == 0);
    }
}

// The clock keeps running while the examinee reads the submission question: when the grace time runs out
// meanwhile, the clock submits, and the examinee's later "是" submits nothing a second time.
TEST(MainBar, ATimeUpSubmissionWhileTheQuestionIsOpenIsNotRepeated) {
    BarRig rig;
    rig.Start();
    // −119 leaves one second of grace, so of the two ticks run while the question is open, at
    // least one reaches the end of grace and submits.
    rig.LogIn(-119);
    rig.f.dialogs.Answer(DialogResult::Yes);
    rig.f.dialogs.WhileNextShown([&] {
        for (int i = 0; i < 2; ++i) {
            rig.f.clock.Advance(1000);
            rig.bar.Timer1Timer();
        }
    });
    rig.bar.BitBtn2->click();

    int submissions = 0;
    for (const ShownDialog& shown : rig.f.dialogs.shown()) {
        // Every submission ends with its final word (here in a message box: no warning program).
        submissions += shown.text == "\r\n网络故障，交卷失败！请监考处理。" ? 1 : 0;
    }
    EXPECT_EQ(submissions, 1);
    EXPECT_TRUE(rig.Row().FieldByName("note").AsString().ends_with(app::SubmissionFollowsText))
        << "the time-up record stands";
    ExpectState(rig.bar, {false, false, "交卷", false, "显示", false});
}

TEST(MainBar, QueryShowsTheReportOnOneLineInTheWarningProgram) {
    BarRig rig;
    rig.Start();
    rig.LogIn(3000);
    // A warning program that leaves its argument beside itself.
    const fs::path program = rig.f.exam.programDir / "plistavo";
    // The script writes its first argument to a temporary file and renames it, so WaitFor never
    // sees a half-written output file.
    WriteFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // An earlier warning is still open.
    platform::Messenger warningSide(rig.f.runtime.path());
    std::vector<platform::WindowMessage> toWarning;
    // A messenger registered under the warning window's name stands for a warning that is still
    // open; the bar must send it WM_CLOSE first.
    warningSide.Register("TFlistavo", [&](const platform::WindowMessage& m) { toWarning.push_back(m); });

    rig.bar.SpeedButton1->click();

    ASSERT_TRUE(WaitFor([&] { return fs::exists(rig.f.exam.programDir / "plistavo.out"); }));
    const std::string report = rig.Report();
    ASSERT_NE(report.find(' '), std::string::npos) << "the report should have spaces to remove";
    ASSERT_NE(report.find("\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(rig.f.exam.programDir / "plistavo.out"),
              app::WarningLineBreaks(ReplaceAll(report, " ", "")));
    ASSERT_TRUE(WaitFor([&] { return !toWarning.empty(); }));
    EXPECT_EQ(toWarning[0].msg, platform::WM_CLOSE) << "the open warning is closed first";
}

TEST(MainBar, ShowingAWindowBringsItBackOntoTheScreen) {
    BarRig rig;
    rig.Start();
    rig.LogIn(3000);
    // With the answer window inactive, BitBtn3 hides and shows the viewer.
    rig.f.session->AnswerWindowActive = false;  // the viewer is the current exam window
    rig.viewer.setFixedSize(300, 200);
    rig.viewer.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = rig.viewer.frameGeometry().size();
    // A window dragged past the bottom or right edge comes back flush with that edge, one past the
    // top or left edge comes back 50 pixels in, and one already on the screen keeps its place.
    // Each case hides the viewer, moves it, then shows it.
    const struct {
        const char* name;
        QPoint draggedTo;
        QPoint shownAt;
    } cases[] = {
        {"below the bottom", {100, screen.height() - 40}, {100, screen.height() - size.height()}},
        {"beyond the right edge", {screen.width() - 40, 100}, {screen.width() - size.width(), 100}},
        {"above the top", {100, -size.height() + 10}, {100, 50}},
        {"beyond the left edge", {-size.width() + 10, 100}, {50, 100}},
        {"on the screen", {100, 100}, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.bar.BitBtn3->click();
        EXPECT_EQ(rig.bar.BitBtn3->text().toStdString(), "显示");
        EXPECT_FALSE(rig.viewer.isVisible());

        rig.viewer.move(c.draggedTo);
        rig.bar.BitBtn3->click();
        EXPECT_EQ(rig.bar.BitBtn3->text().toStdString(), "隐藏");
        EXPECT_TRUE(rig.viewer.isVisible());
        EXPECT_EQ(rig.viewer.pos(), c.shownAt);
    }

    // A window the examinee minimised comes back too: without a taskbar there is no other way to it.
    rig.bar.BitBtn3->click();
    // Minimised while hidden; showing it must also undo the minimising.
    rig.viewer.setWindowState(Qt::WindowMinimized);
    rig.bar.BitBtn3->click();
    EXPECT_TRUE(rig.viewer.isVisible());
    EXPECT_FALSE(rig.viewer.isMinimized());
}

TEST(MainBar, AnswersTheHotKeyAndTheCompanionsCommands) {
    BarRig rig;
    rig.Start();
    rig.LogIn(3000);
    rig.viewer.setFixedSize(300, 200);
    rig.viewer.move(-2000, -2000);

    platform::Messenger otherProgram(rig.f.runtime.path());
    // Puts the key in the high 16 bits and the modifiers in the low 16, as in a Windows WM_HOTKEY
    // lParam; this is Ctrl+S, not the viewer's key.
    const std::int64_t ctrlS = (app::HotKeyS << 16) | app::HotKeyControl;
    ASSERT_TRUE(otherProgram.PostMessage(rig.bar.BarHandle(), app::WM_HOTKEY, 0, ctrlS));
    // A companion message with 18 turns the bar's status to online.
    ASSERT_TRUE(otherProgram.PostMessage(rig.bar.BarHandle(), platform::ClientMessage, 0, 18));
    ASSERT_TRUE(WaitFor([&] { return rig.bar.Label3->text() == QStringLiteral("在线"); }));
    EXPECT_TRUE(rig.f.session->ClientOnline);
    EXPECT_FALSE(rig.viewer.isVisible()) << "only Ctrl+Alt+S counts";

    // The viewer's hot key shows it from far off the screen and brings it inside the available
    // geometry, while BitBtn3 keeps its show caption.
    ASSERT_TRUE(otherProgram.PostMessage(rig.bar.BarHandle(), app::WM_HOTKEY, 0, app::ShowViewerHotKey));
    ASSERT_TRUE(WaitFor([&] { return rig.viewer.isVisible(); }));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(rig.viewer.frameGeometry()));
    EXPECT_EQ(rig.bar.BitBtn3->text().toStdString(), "显示");
}

TEST(MainBar, ConsoleButtonHidesTheExamWindowsFirst) {
    BarRig rig;
    rig.Start();
    rig.LogIn(3000);
    rig.viewer.show();
    // The console button hides the exam windows before opening the console.
    rig.bar.BitBtn1->click();
    EXPECT_EQ(rig.consoleOpenings, 1);
    EXPECT_FALSE(rig.viewer.isVisible());
    EXPECT_EQ(rig.bar.BitBtn3->text().toStdString(), "显示");
}

TEST(MainBar, CannotBeMinimisedAndShowsItsWholeIdentityAsToolTip) {
    BarRig rig;
    rig.Start();
    rig.bar.show();
    rig.bar.setWindowState(Qt::WindowMinimized);
    // The bar undoes a minimising, which WaitFor observes.
    EXPECT_TRUE(WaitFor([&] { return !rig.bar.isMinimized(); }));

    rig.bar.Label2->setText(QStringLiteral("证号：123456789012345678\u3000姓名：欧阳一二三四五六"));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(rig.bar.Label2, &enter);
    // Entering the label sets its tool tip to the full identity text, which may be too long to
    // read in the label.
    EXPECT_EQ(rig.bar.Label2->toolTip(), rig.bar.Label2->text());
}

}  // namespace
}  // namespace vantrel::test
