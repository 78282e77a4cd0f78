// A dead workstation loses nothing: the client answers and saves a file while the real companion service
// copies both into the room's collection folder; the client is then killed and its whole exam drive
// deleted. On a fresh drive the invigilator's "从备份恢复" installs the room's copy and "续考" goes on with
// every answer and the file.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QProcess>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "answer/answer_controls_ui.h"
#include "answer/answer_formats.h"
#include "db/exam_files.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "services/archive.h"
#include "submit/companion_route.h"
#include "submit/live_answer_copy.h"
#include "support/child_part.h"
#include "support/companion_service_process.h"
#include "support/console_fixture.h"
#include "support/package_tools.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::DialogResult;

constexpr const char* ChildReportVariable = "VANTREL_LIVE_CHILD_REPORT";

// The workstation that dies: it logs 1001 in, keeps the room's live copy (answers at the usual spacing,
// files every 2 s instead of 60 s to keep the test short), answers three questions, flags one, saves a file
// in the examinee folder, answers a fourth after the files were packed, says where its exam drive is and
// waits to be killed.
void AnswerAndWaitToBeKilled(const std::string& report) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto* f = new ConsoleFixture(AnswerPaperSource());  // never freed: the process is killed
    answer::Texam_form& w = f->LogIn();
    auto* link = new platform::CompanionLink(platform::CompanionSocketDir() / platform::CompanionLinkSocket,
                                             platform::TrustedCompanionUids());
    auto* route = new submit::CompanionRoute(*f->context, *link);
    auto* live = new submit::LiveAnswerCopy(*f->context, *link, submit::LiveCopySpacing, 2s);
    route->SetReceiver([live, f](const platform::WindowMessage& m) {
        if (!live->Take(m)) {
            f->bar->ReceiveFromCompanion(m);
        }
    });
    link->Watch(100);
    live->Watch();
    WaitFor([&] { return link->Current() != 0; }, 10000);
    f->Show(1);
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    QTest::mouseClick(w.fbiao, Qt::LeftButton);
    f->Show(3);
    QTest::keyClicks(w.BlankBoxes[0], "ab");
    f->Show(4);
    QTest::keyClicks(w.AnswerBox, QStringLiteral("spread"));
    WriteFile(fs::path(f->session->StudentDir) / "作答.txt", "the examinee's saved work");
    // One more answer once the files have gone: only the room's answers carry it.
    WaitFor([] { return false; }, 4000);
    f->Show(5);
    QTest::mouseClick(w.OptionRadios[1], Qt::LeftButton);
    {
        std::ofstream out(report + ".part");
        out << f->exam.root.path().string() << "\n";
    }
    fs::rename(report + ".part", report);
    WaitFor([] { return false; }, 600000);
}

const bool liveChildRegistered =
    RegisterChildPart(ChildReportVariable, "LiveChild", "AnswersAndWaitsToBeKilled", AnswerAndWaitToBeKilled);

// Whether the room's environment package of 1001 holds the saved file.
bool PackageHoldsTheSavedFile(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().ends_with("_disk.zip")) {
            TempDir unpacked;
            return UnzipWithPassword(entry.path(), std::string(ArchivePassword), unpacked.path()) == 0 &&
                   fs::exists(unpacked / "考生文件夹" / "作答.txt");
        }
    }
    return false;
}

// A main bar started on the fixture's drive, as the client starts: the login, or the console for a stored
// examinee who has not handed in.
app::StartupOutcome StartBar(ConsoleFixture& f) {
    f.context = std::make_unique<app::AppContext>(f.Context());
    f.bar = std::make_unique<app::Tksmainform>(*f.context);
    f.viewer = std::make_unique<answer::TFUshowtimu>(*f.context, *f.bar);
    f.bar->Viewer = f.viewer.get();
    f.bar->SetConsoleOpener([&f] { f.ShowConsole(); });
    return f.bar->FormCreate();
}

TEST(LiveCopyRestore, ASpareWorkstationGoesOnWithEveryAnswerAndFileOfTheRoomsCopy) {
    if (!HasProgram("sqlcipher") || !HasProgram("unzip")) {
        GTEST_SKIP() << "sqlcipher and unzip read the room's copy";
    }
    CompanionServiceProcess companion(QORVANE_PATH);
    companion.Start();
    ScopedEnv companionDir("VANTREL_COMPANION_DIR", companion.socketDir.c_str());
    ScopedEnv companionUid("VANTREL_COMPANION_UID", std::to_string(CompanionUid).c_str());

    TempDir reports;
    const fs::path report = reports / "ready";
    QProcess child;
    ASSERT_TRUE(
        StartChildPart(child, ChildReportVariable, "LiveChild", report, companion.ClientEnvironment()))
        << "the child ended before it was killed";
    std::string childRoot;
    std::getline(std::ifstream(report), childRoot);

    // The room's copy, read by the database shell and unzip.
    const fs::path room = companion.collection / "live" / "1001";
    const auto roomAnswers = [&] {
        return fs::exists(room / "answers.db") ? SqlcipherQuery(room / "answers.db", db::FixedDbPassword,
                                                                "select Q_no, stu_ans, Q_flag from Tresults "
                                                                "where Q_no in (1, 3, 4, 5) order by Q_no")
                                               : std::string();
    };
    const std::string answered =
        "1|0100|1\n3|" + *answer::BlanksAnswer({"ab", "", ""}) + "|\n4|spread|\n5|010|\n";
    ASSERT_TRUE(WaitFor([&] { return roomAnswers() == answered; }, 30000))
        << roomAnswers() << companion.Output();
    ASSERT_TRUE(WaitFor([&] { return PackageHoldsTheSavedFile(room); }, 30000)) << companion.Output();

    // The workstation dies: the client is killed and its disk is gone.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    fs::remove_all(childRoot);

    // A spare workstation with a fresh exam drive: the invigilator restores 1001 from the room's copy.
    ConsoleFixture spare(AnswerPaperSource());
    ASSERT_EQ(StartBar(spare), app::StartupOutcome::LoginShown);
    console::Tteacher_form& console = spare.OpenManagement();
    std::vector<std::string> offered;
    console.ChooseBackup = [&](const std::vector<std::string>& lines) {
        offered = lines;
        console.BackupChoice = lines.empty() ? "" : lines[0];
    };
    spare.dialogs.Answer(DialogResult::Yes);
    QTest::mouseClick(console.BitBtn15, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_TRUE(offered[0].starts_with("1001（备份于 ")) << offered[0];
    ASSERT_EQ(spare.LastMessage(), "从备份恢复成功！");
    EXPECT_TRUE(spare.bar->TerminateRequested());
    const fs::path spareDrive = spare.exam.drive;
    const fs::path spareProgram = spare.exam.programDir;

    // The client starts again on the spare drive; "续考" goes on with everything of the copy.
    ConsoleFixture f(AnswerPaperSource());
    f.drives.Map('C', spareDrive);
    f.exam.drive = spareDrive;
    f.exam.programDir = spareProgram;
    ASSERT_EQ(StartBar(f), app::StartupOutcome::ConsoleOpened);
    f.TypePassword(InvigilatorPassword);
    QTest::mouseClick(f.console->BitBtn8, Qt::LeftButton);
    ASSERT_NE(f.bar->ExamWindow, nullptr) << f.LastMessage();
    answer::Texam_form& exam = *f.bar->ExamWindow;
    f.Show(1);
    EXPECT_TRUE(exam.OptionRadios[1]->isChecked());
    f.Show(3);
    EXPECT_EQ(exam.BlankBoxes[0]->toPlainText().toStdString(), "ab");
    f.Show(4);
    EXPECT_EQ(exam.AnswerBox->toPlainText().toStdString(), "spread");
    EXPECT_EQ(f.Stored(1).answer, "0100");
    EXPECT_EQ(f.Stored(5).answer, "010");
    EXPECT_EQ(ReadFile(fs::path(f.session->StudentDir) / "作答.txt"), "the examinee's saved work");
    EXPECT_TRUE(companion.AwaitOutput("live copy of 1001 asked by")) << companion.Output();
}

}  // namespace
}  // namespace vantrel::test
