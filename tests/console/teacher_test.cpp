/*
 * Drives the invigilator console through a logged-in exam fixture. Each test logs an examinee in
 * and opens the console or its management panel directly. It then clicks buttons or types into
 * fields, and checks the window, the session fields, the dialogs the fixture records and, for
 * submission, the answer database row. Dialog answers are preset on the fixture before the click
 * that raises the dialog. The exam timer is stopped or driven by hand wherever exact second counts
 * matter. The password group comes first, and the management controls appear only after the
 * password is accepted.
 */
#include "console/teacher.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <filesystem>
#include <vector>

#include "app/exam_clock.h"
#include "db/query.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "submit/checkresult.h"
#include "support/console_fixture.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;
using platform::DialogResult;

// Converts to a UTF-8 std::string so the Chinese texts compare with narrow literals and print
// readably in failure messages.
std::string S(const QString& text) {
    return text.toStdString();
}

TEST(Console, OpensOnThePasswordGroupAndShowsEveryControlAfterThePassword) {
    ConsoleFixture f;
    f.LogIn();
    console::Tteacher_form& w = f.OpenConsole();

    EXPECT_EQ(S(w.windowTitle()), "本地监考管理系统");
    // The console has no close button, so it is left only through its own buttons, such as BitBtn9
    // below.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w.GroupBox7->isVisible());
    EXPECT_FALSE(w.Panel1->isVisible());
    EXPECT_TRUE(w.mimatext->hasFocus());
    EXPECT_EQ(w.mimatext->echoMode(), QLineEdit::Password);
    // What a screen reader says for the two fields.
    EXPECT_EQ(S(QAccessible::queryAccessibleInterface(w.mimatext)->text(QAccessible::Name)), "监考密码");
    EXPECT_EQ(S(QAccessible::queryAccessibleInterface(w.Edit3)->text(QAccessible::Name)), "延时分钟数");
    EXPECT_EQ(w.Label12->buddy(), w.mimatext);
    // Before the password, the window is just the password group plus a 16-pixel margin in each
    // dimension.
    EXPECT_EQ(w.size(), QSize(w.GroupBox7->width() + 16, w.GroupBox7->height() + 16));
    // The default exam time is 5400 seconds, as the time-change test confirms, and reads as 90
    // whole minutes.
    EXPECT_EQ(S(w.Label10->text()), "剩余考试时间约：90 分钟");
    EXPECT_FALSE(w.BitBtn8->isEnabled()) << "nothing to resume";
    // Two retries remain on opening: the third wrong password closes the console, as
    // ThreeAttemptsPerOpening shows.
    EXPECT_EQ(w.PasswordTriesLeft, 2);

    // The right password swaps the password group for Panel1 and shows the current examinee in
    // Label4.
    f.TypePassword(InvigilatorPassword);
    EXPECT_FALSE(w.GroupBox7->isVisible());
    EXPECT_TRUE(w.Panel1->isVisible() && w.GroupBox4->isVisible() && w.Label4->isVisible());
    EXPECT_EQ(S(w.Label4->text()), "当前准考证号：1001   姓名：张三");
    const struct {
        QPushButton* button;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {w.BitBtn3, "延时", ""},
        {w.BitBtn6, "交卷", "为当前考试环境中的考生代交卷。"},
        {w.BitBtn8, "续考", "允许当前的考生继续考试。  （即死机续考/交卷续考）"},
        {w.BitBtn10, "结束", "强制退出考试系统，不交卷。"},
        {w.BitBtn12, "导出", "导出在本机考试的所有考生答卷包"},
        {w.BitBtn4, "清空", "将本机考试环境（即考生全部结果）删除。"},
        {w.BitBtn5, "素材", "导入操作题素材文件"},
        {w.BitBtn7, "换机导出", "导出当前考试环境"},
        {w.BitBtn11, "换机导入", "将其他机器导出的环境导入到本机。"},
        {w.BitBtn13, "禁用U盘", "启用或禁用U盘"},
        {w.BitBtn14, "记录", "查看当前考生的操作记录"},
        {w.BitBtn9, "返回", "关闭监考窗口，返回考试界面。"},
    };
    // Each management button keeps its caption and tooltip and lies wholly inside the enlarged
    // window: its bottom-right corner, mapped to window coordinates, must fall within the window
    // rect.
    for (const auto& b : buttons) {
        EXPECT_EQ(S(b.button->text()), b.caption);
        EXPECT_EQ(S(b.button->toolTip()), b.tip) << b.caption;
        EXPECT_TRUE(b.button->isVisible()) << b.caption;
        EXPECT_TRUE(w.rect().contains(b.button->mapTo(&w, b.button->rect().bottomRight()))) << b.caption;
    }
    EXPECT_EQ(S(w.GroupBox1->title()), "考试管理");
    EXPECT_EQ(S(w.GroupBox4->title()), "考试环境");
    EXPECT_EQ(S(w.Edit3->text()), "0");
    EXPECT_FALSE(w.Memo1->isVisible());
    // The screenshot is kept in the temp directory for manual inspection only; nothing is asserted
    // on it.
    w.grab().save(QString::fromStdString((fs::temp_directory_path() / "console.png").string()));

    // The return button hides the console without any dialog.
    QTest::mouseClick(w.BitBtn9, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.dialogs.shown().empty());
}

// Each case uses a fresh fixture, so the try count restarts. Texts that differ from the password
// only in case or by a trailing space count as wrong. The first two wrong passwords each raise the
// retry message. The third raises the failure message and closes the console, so Panel1 never
// appears.
TEST(Console, ThreeAttemptsPerOpening) {
    const struct {
        std::vector<QString> typed;
        bool admitted;
        std::vector<std::string> messages;
    } cases[] = {
        {{"x", "TEACHER", InvigilatorPassword}, true, {"密码错，请重输！", "密码错，请重输！"}},
        {{"x", "y", "teacher "}, false, {"密码错，请重输！", "密码错，请重输！", "登录验证失败！"}},
        {{InvigilatorPassword}, true, {}},
    };
    for (const auto& c : cases) {
        ConsoleFixture f;
        f.LogIn();
        console::Tteacher_form& w = f.OpenConsole();
        for (const QString& text : c.typed) {
            f.TypePassword(text);
        }
        EXPECT_EQ(w.Panel1->isVisible(), c.admitted);
        EXPECT_EQ(w.isVisible(), c.admitted) << "the third wrong password closes the console";
        ASSERT_EQ(f.dialogs.shown().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(f.dialogs.shown()[i].text, c.messages[i]);
            EXPECT_EQ(f.dialogs.shown()[i].caption, "密码错误");
            EXPECT_EQ(f.dialogs.shown()[i].icon, DialogIcon::Error);
        }
    }
}

// The delta in minutes, times 60, is added to ExamUseTime. A shortening is refused when the result
// falls below 120 seconds, and an extension is refused when the result exceeds 86400. Worked: 419
// − 300 = 119 is refused and 420 − 300 = 120 is accepted; 86000 + 420 = 86420 is refused and 86000
// + 360 = 86360 is accepted. From −200, adding 180 gives −20 and is allowed, since the two-minute
// floor applies to shortening only. Non-integer text, whether a fraction or beyond int range, is
// refused before any confirmation.
TEST(Console, TimeChangeKeepsAtLeastTwoMinutesAndMovesTheCheckpointAlike) {
    const struct {
        int remaining;
        QString minutes;
        int after;
        std::string message;
        std::string label;
    } cases[] = {
        {419, "-5", 419, "缩短后的时间至少应有2分钟，请重输！", "剩余考试时间约：6 分钟"},
        {420, "-5", 120, "修改时间成功", "当前考试时间约：2 分钟0 秒"},
        {-200, "3", -20, "修改时间成功", "当前考试时间约：0 分钟20 秒"},
        {-200, "-1", -200, "缩短后的时间至少应有2分钟，请重输！", "剩余考试时间约：-3 分钟"},
        {300, "0", 300, "修改时间成功", "当前考试时间约：5 分钟0 秒"},
        {300, "1.5", 300, "非法整数，请重输！", "剩余考试时间约：5 分钟"},
        {300, "99999999999", 300, "非法整数，请重输！", "剩余考试时间约：5 分钟"},
        // Never beyond a day: repeated extensions must not wrap the clock around into an early end.
        {86000, "7", 86000, "延长后的剩余时间不能超过24小时，请重输！", "剩余考试时间约：1433 分钟"},
        {86000, "6", 86360, "修改时间成功", "当前考试时间约：1439 分钟20 秒"},
    };
    for (const auto& c : cases) {
        // Labels each failure with the typed minutes and the starting seconds.
        SCOPED_TRACE(S(c.minutes) + " at " + std::to_string(c.remaining));
        ConsoleFixture f;
        f.LogIn();
        // Stopping Timer1 keeps ExamUseTime from ticking, so exact seconds can be compared.
        f.bar->Timer1->stop();
        f.session->ExamUseTime = c.remaining;
        // An offset of 7 between checkpoint and use time shows that a change moves both by the
        // same delta.
        f.session->ClockCheckpoint = c.remaining + 7;
        console::Tteacher_form& w = f.OpenManagement();
        w.Edit3->setFocus();
        w.Edit3->clear();
        QTest::keyClicks(w.Edit3, c.minutes);
        QTest::keyClick(w.Edit3, Qt::Key_Return);

        EXPECT_EQ(f.session->ExamUseTime, c.after);
        EXPECT_EQ(f.session->ClockCheckpoint, c.after + 7);
        EXPECT_EQ(f.LastMessage(), c.message);
        // After a refusal the label keeps its whole-minute form, truncated toward zero: 419/60 = 6
        // and −200/60 = −3. After a change it shows minutes and seconds, for example 86360 as 1439
        // minutes 20 seconds.
        EXPECT_EQ(S(w.Label10->text()), c.label);
        const bool changed = c.message == "修改时间成功";
        const bool refusedNumber = c.message == "非法整数，请重输！";
        // A refused number shows only its error. Every other case shows the Yes/No confirmation
        // first and then the result.
        ASSERT_EQ(f.dialogs.shown().size(), refusedNumber ? 1U : 2U);
        if (!refusedNumber) {
            EXPECT_EQ(f.dialogs.shown()[0].text, "确实要进行延长或缩短考试时间吗？");
            EXPECT_EQ(f.dialogs.shown()[0].buttons, platform::DialogButtons::YesNo);
        }
        // A successful change disables BitBtn3 and clears Edit3. A range refusal keeps the typed
        // text for correction.
        EXPECT_EQ(w.BitBtn3->isEnabled(), !changed);
        EXPECT_EQ(w.Edit3->text().isEmpty(), changed || refusedNumber);
    }

    ConsoleFixture f;
    f.LogIn();
    f.bar->Timer1->stop();
    console::Tteacher_form& w = f.OpenManagement();
    // Answering No to the confirmation leaves the default 5400 seconds untouched.
    f.dialogs.Answer(DialogResult::No);
    w.Edit3->setText("10");
    w.BitBtn3Click();
    EXPECT_EQ(f.session->ExamUseTime, 5400) << "No changes nothing";
}

// Each click on BitBtn13 flips UsbBlocked and swaps the caption. It also posts a ClientMessage to
// the window registered as ClientWindow, carrying 1 when blocking and 0 when enabling, with 27 as
// the second value both times.
TEST(Console, StorageSwitchSetsTheFlagAndTellsTheCompanionClient) {
    ConsoleFixture f;
    f.LogIn();
    std::vector<platform::WindowMessage> received;
    platform::Messenger client(f.runtime.path());
    f.session->ClientWindow = client.Register(
        "Tqorvane", [&](const platform::WindowMessage& message) { received.push_back(message); });
    console::Tteacher_form& w = f.OpenManagement();

    QTest::mouseClick(w.BitBtn13, Qt::LeftButton);
    EXPECT_TRUE(f.session->UsbBlocked);
    EXPECT_EQ(S(w.BitBtn13->text()), "启用U盘");
    QTest::mouseClick(w.BitBtn13, Qt::LeftButton);
    EXPECT_FALSE(f.session->UsbBlocked);
    EXPECT_EQ(S(w.BitBtn13->text()), "禁用U盘");
    // Delivery through the messenger may lag the click, so the test polls until both messages have
    // arrived.
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], (platform::WindowMessage{platform::ClientMessage, 1, 27}));
    EXPECT_EQ(received[1], (platform::WindowMessage{platform::ClientMessage, 0, 27}));

    f.session->UsbBlocked = true;
    // Reopening the console after setting the flag shows that the caption is read from UsbBlocked
    // when the form opens.
    f.console.reset();
    EXPECT_EQ(S(f.OpenConsole().BitBtn13->text()), "启用U盘") << "the caption follows the flag";
}

// BitBtn5 refuses with a warning when ExamNo is 0. It calls the ImportMaterials hook when an
// examinee is logged in and the paper archive exists. Once the archive is renamed away, it refuses
// with a data error and does not call the hook.
TEST(Console, MaterialsNeedALoggedInExamineeAndThePaper) {
    ConsoleFixture f;
    f.LogIn();
    console::Tteacher_form& w = f.OpenManagement();
    const int examNo = f.session->ExamNo;
    f.session->ExamNo = 0;
    w.BitBtn5Click();
    EXPECT_EQ(f.LastMessage(), "考生尚未登录！无有效试卷。");
    EXPECT_EQ(f.dialogs.shown().back().icon, DialogIcon::Warning);

    int importDialogs = 0;
    // Replacing the hook counts calls instead of opening the real import dialog.
    w.ImportMaterials = [&] { ++importDialogs; };
    f.session->ExamNo = examNo;
    w.BitBtn5Click();
    EXPECT_EQ(importDialogs, 1);

    fs::rename(fs::path(f.session->PaperStoreDir) / "vtrlqpaper.ZIP",
               fs::path(f.session->PaperStoreDir) / "moved");
    w.BitBtn5Click();
    EXPECT_EQ(importDialogs, 1);
    EXPECT_EQ(f.LastMessage(), "无试卷数据库！请重新启动考试系统。");
    EXPECT_EQ(f.dialogs.shown().back().caption, "数据错误");
}

// BitBtn10 asks for confirmation. No leaves the system running; Yes requests termination while
// AbsentFlag keeps its value 1, showing that nothing was submitted.
TEST(Console, EndQuitsWithoutSubmissionOnlyAfterYes) {
    ConsoleFixture f;
    f.LogIn();
    console::Tteacher_form& w = f.OpenManagement();
    f.dialogs.Answer(DialogResult::No);
    QTest::mouseClick(w.BitBtn10, Qt::LeftButton);
    EXPECT_FALSE(f.bar->TerminateRequested());
    EXPECT_EQ(f.dialogs.shown().back().text, "结束考试将不进行交卷！\r\n真的要关闭考试系统吗？");
    EXPECT_EQ(f.dialogs.shown().back().caption, "结束考试");

    QTest::mouseClick(w.BitBtn10, Qt::LeftButton);
    EXPECT_TRUE(f.bar->TerminateRequested());
    EXPECT_EQ(f.session->AbsentFlag, "1") << "nothing is submitted";
}

// BitBtn6's confirmation text is the checkresult report followed by the question. No keeps the
// clock running. Yes stops Timer1, hides the console and writes the session row: abcentflag 2, the
// full question text as note, and an endtime above 40000, showing a date-time was stored.
TEST(Console, ForcedSubmissionRecordsTheReportInTheSessionRowAndStopsTheClock) {
    ConsoleFixture f;
    f.LogIn();
    console::Tteacher_form& w = f.OpenManagement();
    const std::string question =
        submit::checkresult(*f.context, f.session->PaperFileList, f.session->DirList) + "\r\n确实要交卷吗？";

    f.dialogs.Answer(DialogResult::No);
    QTest::mouseClick(w.BitBtn6, Qt::LeftButton);
    EXPECT_TRUE(f.bar->Timer1->isActive()) << "No changes nothing";
    EXPECT_EQ(f.dialogs.shown().back().text, question);
    EXPECT_EQ(f.dialogs.shown().back().caption, "交卷结果提示");

    f.dialogs.Answer(DialogResult::Yes);
    QTest::mouseClick(w.BitBtn6, Qt::LeftButton);
    EXPECT_FALSE(f.bar->Timer1->isActive());
    EXPECT_FALSE(w.isVisible());
    auto answers = db::Connection::Open(f.exam.drive / "kexam_inf" / "vtexampaperdb", "ktrvbmwq");
    db::Query row(answers);
    row.Open("select * from Texamconf");
    EXPECT_EQ(row.FieldByName("abcentflag").AsString(), "2");
    EXPECT_EQ(row.FieldByName("note").AsString(), question);
    EXPECT_GT(row.FieldByName("endtime").AsDateTime(), 40000.0);
}

// The clock runs on while the invigilator reads the submission question: when the grace time runs out
// meanwhile, the time-up submission stands and the invigilator's later "是" submits nothing a second time.
TEST(Console, AForcedSubmissionAfterTheTimeUpSubmissionSubmitsNothingAgain) {
    ConsoleFixture f;
    f.LogIn();
    app::ExamSession& s = *f.session;
    // Starting at −119 seconds, with StartTick taken from the fake clock, the two ticks driven
    // below carry the exam past its grace time while the question is still open.
    s.ExamUseTime = -119;
    s.ClockCheckpoint = -119;
    s.StartTick = static_cast<std::int64_t>(f.clock.TickCountMs() / 1000);
    console::Tteacher_form& w = f.OpenManagement();
    const std::size_t before = f.dialogs.shown().size();

    f.dialogs.Answer(DialogResult::Yes);
    // WhileNextShown runs the two ticks while the submission question is on screen, before the
    // preset Yes takes effect.
    f.dialogs.WhileNextShown([&] {
        for (int i = 0; i < 2; ++i) {
            f.clock.Advance(1000);
            f.bar->Timer1Timer();
        }
    });
    QTest::mouseClick(w.BitBtn6, Qt::LeftButton);

    int submissions = 0;
    // Counting the closing message after the console opened gives the number of submissions made;
    // exactly one means the later Yes added none.
    for (std::size_t i = before; i < f.dialogs.shown().size(); ++i) {
        // Every submission ends with its final word (here in a message box: no warning program).
        submissions += f.dialogs.shown()[i].text == "\r\n网络故障，交卷失败！请监考处理。" ? 1 : 0;
    }
    EXPECT_EQ(submissions, 1);
    auto answers = db::Connection::Open(f.exam.drive / "kexam_inf" / "vtexampaperdb", "ktrvbmwq");
    db::Query row(answers);
    row.Open("select * from Texamconf");
    // The note ending with SubmissionFollowsText shows that the row kept the time-up record rather
    // than the invigilator's question.
    EXPECT_TRUE(row.FieldByName("note").AsString().ends_with(app::SubmissionFollowsText))
        << "the time-up record stands";
}

}  // namespace
}  // namespace vantrel::test
