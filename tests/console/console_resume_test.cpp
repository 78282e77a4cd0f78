// The way back after a crash: the client is killed in the middle of an exam, started again, and the
// invigilator's console lets the examinee continue on the same paper with every stored answer.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "answer/answer_controls_ui.h"
#include "support/child_part.h"
#include "support/console_fixture.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogIcon;

constexpr const char* ChildReportVariable = "VANTREL_RESUME_CHILD_REPORT";

std::string S(const QString& text) {
    return text.toStdString();
}

std::string PaperOrder(const answer::Texam_form& w) {
    std::string order;
    for (const answer::PaperEntry& entry : w.QuestionTable) {
        order += std::to_string(entry.Q_no) + ",";
    }
    return order;
}

// The process the resume test kills: it logs in through the login window, answers three questions in the
// answer window, says where its exam drive is, and waits. It exists only in the process the resume test
// starts (registered when the report variable is set), so it is never listed as a test of its own.
void LogInAnswerAndWaitToBeKilled(const std::string& report) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);                 // never outlives the test that started it
    auto* f = new ConsoleFixture(AnswerPaperSource());  // never freed: the process is killed
    answer::Texam_form& w = f->LogIn();
    f->Show(1);
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    f->Show(3);
    QTest::keyClicks(w.BlankBoxes[0], "ab");
    f->Show(4);
    QTest::keyClicks(w.AnswerBox, QStringLiteral("spread"));
    ASSERT_EQ(f->Stored(4).answer, "spread");
    {
        std::ofstream out(report + ".part");
        out << f->exam.root.path().string() << "\n"
            << f->exam.drive.string() << "\n"
            << f->exam.programDir.string() << "\n"
            << PaperOrder(w) << "\n";
    }
    fs::rename(report + ".part", report);
    WaitFor([] { return false; }, 600000);
}

const bool resumeChildRegistered = RegisterChildPart(
    ChildReportVariable, "ResumeChild", "LogsInAnswersAndWaitsToBeKilled", LogInAnswerAndWaitToBeKilled);

TEST(ConsoleResume, AfterTheClientWasKilledTheInvigilatorBringsBackTheSamePaperWithEveryAnswer) {
    TempDir reports;
    const fs::path report = reports / "ready";
    QProcess child;
    ASSERT_TRUE(StartChildPart(child, ChildReportVariable, "ResumeChild", report))
        << "the child ended before it was killed";
    child.kill();  // SIGKILL: no orderly end, no closing of anything
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    std::ifstream in(report);
    std::string childRoot, drive, programDir, paperOrder;
    std::getline(in, childRoot);
    std::getline(in, drive);
    std::getline(in, programDir);
    std::getline(in, paperOrder);
    struct RemoveTree {
        fs::path path;
        ~RemoveTree() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{childRoot};

    // The restart on the killed client's drive.
    ConsoleFixture f(AnswerPaperSource());
    f.drives.Map('C', drive);
    f.exam.drive = drive;
    f.exam.programDir = programDir;
    f.context = std::make_unique<app::AppContext>(f.Context());
    f.bar = std::make_unique<app::Tksmainform>(*f.context);
    f.viewer = std::make_unique<answer::TFUshowtimu>(*f.context, *f.bar);
    f.bar->Viewer = f.viewer.get();
    f.bar->SetConsoleOpener([&] { f.ShowConsole(); });
    ASSERT_EQ(f.bar->FormCreate(), app::StartupOutcome::ConsoleOpened);
    ASSERT_TRUE(f.console);
    EXPECT_EQ(f.dialogs.shown().at(0).text, "前场考生尚未交卷，请监考处理！");
    console::Tteacher_form& w = *f.console;
    EXPECT_EQ(S(w.Label7->text()), "当前考生尚未交卷，请处理！");
    EXPECT_TRUE(w.BitBtn8->isEnabled());

    f.TypePassword(InvigilatorPassword);
    ASSERT_TRUE(w.Panel1->isVisible());
    EXPECT_EQ(S(w.Label4->text()), "当前准考证号：1001   姓名：张三");

    // The machine came back after the end of the exam time: the time must be extended first.
    f.session->ExamUseTime = -130;
    f.session->ClockCheckpoint = -130;
    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    EXPECT_EQ(f.LastMessage(), "请先延长考试时间！");
    EXPECT_EQ(f.dialogs.shown().back().icon, DialogIcon::Information);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(f.bar->ExamWindow, nullptr);

    w.Edit3->setFocus();
    w.Edit3->clear();
    QTest::keyClicks(w.Edit3, "5");
    QTest::keyClick(w.Edit3, Qt::Key_Return);
    EXPECT_EQ(f.session->ExamUseTime, 170);

    QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.shown().back().text, "确实要续考吗？");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(f.session->PendingNotice.empty());
    EXPECT_TRUE(f.session->ResumeGranted);

    ASSERT_NE(f.bar->ExamWindow, nullptr) << f.LastMessage();
    answer::Texam_form& exam = *f.bar->ExamWindow;
    EXPECT_FALSE(exam.FreshPaper);
    EXPECT_EQ(PaperOrder(exam), paperOrder) << "the same paper in the same order";
    EXPECT_FALSE(f.bar->LoginWindow()->LoginPending());
    EXPECT_TRUE(f.bar->Timer1->isActive());
    EXPECT_EQ(f.session->ExamUseTime, 170);

    f.Show(1);
    EXPECT_TRUE(exam.OptionRadios[1]->isChecked());
    EXPECT_TRUE(f.Caption(1).contains(QStringLiteral("√")));
    f.Show(3);
    EXPECT_EQ(S(exam.BlankBoxes[0]->toPlainText()), "ab");
    f.Show(4);
    EXPECT_EQ(S(exam.AnswerBox->toPlainText()), "spread");

    // Answering goes on into the same database.
    f.Show(1);
    QTest::mouseClick(exam.OptionRadios[2], Qt::LeftButton);
    EXPECT_EQ(f.Stored(1).answer, "0010");
}

}  // namespace
}  // namespace vantrel::test
