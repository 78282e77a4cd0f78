/*
 * Runs the client's start-up sequence through StartupFixture, which supplies fake dialogs, a
 * clock, a host that records its calls, a service controller and a runtime folder, and checks the
 * outcome it returns. A clean start must reach the login with its folders, session values and host
 * calls in place; each failure must show exactly one dialog, end through the right host call and
 * keep or remove the working folder as listed. Each test builds a fresh fixture on its own exam
 * drive. Restart tests call NewProcess and then Start again on the same drive, so stored rows and
 * answers carry over.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>

#include "app/exam_configuration.h"
#include "app/main.h"
#include "db/query.h"
#include "marks/comment_reg_item.h"
#include "paper/paper_bank.h"
#include "platform/registry.h"
#include "platform/window_message.h"
#include "services/archive.h"
#include "services/string_utils.h"
#include "services/text_cipher.h"
#include "support/answer_durability.h"
#include "support/package_tools.h"
#include "support/startup_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using app::StartupOutcome;
using platform::DialogIcon;

TEST(Startup, CleanFirstStartReachesTheLogin) {
    StartupFixture f;
    // The fixture clock is read before start-up, so the difference checked below is the time the
    // sequence itself waited.
    const std::uint64_t before = f.clock.TickCountMs();
    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);

    const app::ExamSession& s = *f.session;
    EXPECT_TRUE(f.dialogs.shown().empty());
    EXPECT_GE(f.clock.TickCountMs() - before, 1000u) << "the fixed pause";
    EXPECT_EQ(s.ExamDriveLetter, "C:");
    EXPECT_EQ(s.ExamDrive, f.exam.drive.string());
    EXPECT_EQ(s.StudentDir, (f.exam.drive / "考生文件夹").string());
    EXPECT_EQ(s.WorkDir, (f.exam.programDir / "source").string());
    // Each of the four folders must exist as a directory, not merely be named in the session.
    for (const std::string& folder : {s.StudentDir, s.ExamInfDir, s.PaperStoreDir, s.WorkDir}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    EXPECT_TRUE(fs::exists(fs::path(s.ExamInfDir) / "vtexampaperdb"));
    // The paper bank and the deciphered configuration are only needed during start-up, so neither
    // may remain in the working folder.
    EXPECT_FALSE(fs::exists(fs::path(s.WorkDir) / "VTEXAMCTRLDB")) << "the paper bank is deleted at the end";
    EXPECT_FALSE(fs::exists(fs::path(s.WorkDir) / "vtexamconf1.ini"))
        << "no deciphered configuration is left";

    // These values come from the configuration of the default paper source, as unpacked from its
    // package.
    EXPECT_EQ(s.EnvY, "teacher");
    EXPECT_EQ(s.EnvZ, "ktrvbmwq");
    EXPECT_EQ(s.ExamTime, "90");
    EXPECT_EQ(s.TypingTime, "5");
    EXPECT_EQ(s.RequiredCount, 3);
    EXPECT_EQ(s.OptionalMustCount, 1);
    EXPECT_EQ(s.RemainingCount, 4);
    EXPECT_EQ(s.TextCipherKey, "Dorvek mz3851");
    EXPECT_EQ(s.LoginState, "0");
    EXPECT_EQ(s.ExamUseTime, 0);
    EXPECT_EQ(s.TypingUseTime, 300) << "the prepared typing time of the template row";
    EXPECT_EQ(s.AbsentFlag, "0");
    EXPECT_TRUE(s.ExamineeId.empty());
    EXPECT_TRUE(s.PaperFileList.empty());
    EXPECT_FALSE(s.UsbBlocked);
    EXPECT_EQ(s.ClientWindow, 0u);
    // With no examinee logged in, the identity line carries the labels with empty fields.
    EXPECT_EQ(f.host.identity, "证号：           \u3000姓名：");
    // Compared as a whole vector, so an extra, missing or reordered host call fails the test.
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"DisableClock", "ArmCloseGuard", "PlaceAtTopCentre",
                                                      "ShowLoginWindow"}));
    EXPECT_TRUE(f.sessionDb->IsOpen());
    // Start-up keeps the paper package locked after reading it.
    EXPECT_TRUE(s.PaperPackageLock != nullptr) << "the paper package stays locked";
}

TEST(Startup, AWorkingFolderLinkedElsewhereIsEmptiedAndKept) {
    StartupFixture f;
    TempDir writable;
    WriteFile(writable.path() / "stale" / "old.ini", "from the previous start");
    // The working folder is a link to a writable folder holding a stale file.
    fs::create_directory_symlink(writable.path(), f.exam.programDir / "source");

    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    // The link itself survives: start-up empties the folder behind it and unpacks there instead of
    // replacing the link.
    EXPECT_TRUE(fs::is_symlink(f.exam.programDir / "source"));
    EXPECT_FALSE(fs::exists(writable.path() / "stale"));
    EXPECT_TRUE(fs::exists(writable.path() / "vtexamconf.ini")) << "the package is unpacked behind the link";
}

// One failure of start-up: how to break the fixture, the single dialog expected, the host call
// that ends it and whether the "source" working folder remains.
struct FailureCase {
    const char* name;
    std::function<void(StartupFixture&)> arrange;
    const char* text;
    const char* caption;
    DialogIcon icon;
    const char* ending;  // "Terminate" or "closeapp"
    // True when the working folder should still exist after the failure.
    bool workDirKept;
};

TEST(Startup, EveryFailureShowsItsMessageAndEndsAsItShould) {
    const FailureCase cases[] = {
        {"no paper package", [](StartupFixture& f) { fs::remove(f.exam.files.paperPackage); },
         "系统环境中没有试卷", "系统提示", DialogIcon::Information, "Terminate", true},
        {"package cannot be unpacked",
         [](StartupFixture& f) { WriteFile(f.exam.files.paperPackage, "PK\x03\x04 damaged"); },
         "试卷文件解包错误", "数据错误", DialogIcon::Error, "Terminate", true},
        {"paper version 6.0",
         [](StartupFixture& f) {
             // Both version cases are refused although each reads as 6 as a number, so the version
             // check is not numeric. Unlike the package failures above, these run after unpacking
             // and remove the working folder.
             RewritePackageConfig(f.exam, [](std::string ini) {
                 return ReplaceAll(ini, "paperversion=6", "paperversion=6.0");
             });
         },
         "系统版本与试卷版本不符！", "版本错误", DialogIcon::Error, "Terminate", false},
        {"paper version 06",
         [](StartupFixture& f) {
             RewritePackageConfig(f.exam, [](std::string ini) {
                 return ReplaceAll(ini, "paperversion=6", "paperversion=06");
             });
         },
         "系统版本与试卷版本不符！", "版本错误", DialogIcon::Error, "Terminate", false},
        {"no invigilator password",
         [](StartupFixture& f) {
             // Removing the "y" line takes away the value start-up puts in EnvY, which a clean
             // start sets to "teacher".
             RewritePackageConfig(f.exam, [](std::string ini) { return ReplaceAll(ini, "y=teacher\n", ""); });
         },
         "试卷配置文件不完整", "数据错误", DialogIcon::Error, "Terminate", false},
        {"answer database cannot be copied",
         [](StartupFixture& f) { WriteFile(f.exam.drive / "kexam_inf", "a file where the folder belongs"); },
         "考生答案库创建失败", "数据错误", DialogIcon::Error, "closeapp", true},
        {"answer database cannot be opened",
         [](StartupFixture& f) { WriteFile(f.exam.drive / "kexam_inf" / "vtexampaperdb", "not a database"); },
         "考生答案库连接错误", "数据错误", DialogIcon::Error, "closeapp", true},
    };
    // Each case gets a fresh fixture so no failure leaks into the next; SCOPED_TRACE names the
    // failing case.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        c.arrange(f);
        StartupOutcome outcome = f.Start();
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(f.dialogs.shown()[0].text, c.text);
        EXPECT_EQ(f.dialogs.shown()[0].caption, c.caption);
        EXPECT_EQ(f.dialogs.shown()[0].icon, c.icon);
        // "Terminate" maps to the Terminated outcome and any other ending to Closed.
        EXPECT_EQ(outcome,
                  std::string(c.ending) == "Terminate" ? StartupOutcome::Terminated : StartupOutcome::Closed);
        EXPECT_TRUE(f.host.Called(c.ending));
        EXPECT_FALSE(f.host.Called("ShowLoginWindow"));
        EXPECT_EQ(fs::exists(f.exam.programDir / "source"), c.workDirKept);
    }
}

// A failure the sequence has no message of its own for (here a folder of the exam drive that cannot be
// examined: a link to itself) ends the start with a message naming the cause, never with an abort.
// The live answer connection, as start-up opens it and as the login reopens it, commits durably: a test
// that passed with synchronous writes switched off would prove nothing about power cuts.
TEST(Startup, TheLiveAnswerConnectionCommitsDurably) {
    StartupFixture f;
    // Durability is checked once on the connection start-up opens and again after getstudb reopens
    // it.
    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    EXPECT_EQ(DurabilityOf(f.sessionDb->adocon()), ExpectedAnswerDurability);
    app::getstudb(*f.session, *f.sessionDb);
    EXPECT_EQ(DurabilityOf(f.sessionDb->adocon()), ExpectedAnswerDurability);
}

TEST(Startup, AFolderThatCannotBeExaminedEndsWithAMessageNamingTheCause) {
    StartupFixture f;
    const fs::path folder = f.exam.files.paperPackage.parent_path();
    fs::remove_all(folder);
    // The folder becomes a link to its own name, a loop, so examining it fails with a file system
    // error rather than a missing file.
    fs::create_directory_symlink(folder.filename(), folder);

    EXPECT_EQ(f.Start(), StartupOutcome::Terminated);
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    const ShownDialog& shown = f.dialogs.shown()[0];
    // A failure with no message of its own shows StartupFailedText, a newline and then the cause,
    // which here names the looping folder.
    EXPECT_TRUE(shown.text.starts_with(std::string(app::StartupFailedText) + "\n")) << shown.text;
    EXPECT_NE(shown.text.find(folder.filename().string()), std::string::npos) << shown.text;
    EXPECT_EQ(shown.icon, DialogIcon::Error);
    EXPECT_TRUE(f.host.Called("Terminate"));
    EXPECT_FALSE(f.host.Called("ShowLoginWindow"));
}

TEST(Startup, AConfigurationMissingFromThePackageStopsWithAClearMessage) {
    StartupFixture f;
    TempDir unpacked;
    UnzipAll(f.exam.files.paperPackage, unpacked.path());
    fs::remove(f.exam.files.paperPackage);
    // The package is rebuilt with the same password but only the two databases, so unpacking
    // succeeds and the configuration alone is missing.
    ZipWriter writer(f.exam.files.paperPackage, ArchivePassword);
    writer.AddFile(unpacked / "VTEXAMCTRLDB", "VTEXAMCTRLDB");
    writer.AddFile(unpacked / "vtexampaperdb", "vtexampaperdb");
    writer.Close();

    EXPECT_EQ(f.Start(), StartupOutcome::Terminated);
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    EXPECT_NE(f.dialogs.shown()[0].text.find("vtexamconf.ini"), std::string::npos)
        << f.dialogs.shown()[0].text;
    EXPECT_EQ(f.dialogs.shown()[0].caption, "数据错误");
}

// A paper package that a room prepared with Info-ZIP's zip -P starts up like one of the preparation tool.
TEST(Startup, APaperPackageOfInfoZipStartsUp) {
    // The test is skipped, not failed, where the zip program is absent.
    if (!HasProgram("zip")) {
        GTEST_SKIP() << "zip writes the package";
    }
    StartupFixture f;
    TempDir unpacked;
    UnzipAll(f.exam.files.paperPackage, unpacked.path());
    fs::remove(f.exam.files.paperPackage);
    int status = 0;
    // The files are zipped from inside the unpacked folder so their names in the package carry no
    // path.
    CommandOutput("cd " + Quoted(unpacked.path().string()) + " && zip -q -P " + std::string(ArchivePassword) +
                      " " + Quoted(f.exam.files.paperPackage.string()) +
                      " vtexamconf.ini VTEXAMCTRLDB vtexampaperdb",
                  &status);
    ASSERT_EQ(status, 0);

    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown)
        << (f.dialogs.shown().empty() ? "" : f.dialogs.shown()[0].text);
    EXPECT_EQ(f.session->EnvY, "teacher");
    EXPECT_EQ(f.session->ExamTime, "90");
}

// The login writes the session row; a restarted client must find it and the answers again.
TEST(Startup, ARestartResumesTheStoredSession) {
    StartupFixture f(SmallPaperSource(1));
    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    {
        // Writes the session row as a login would, through the query start-up left open.
        db::Query& row = f.sessionDb->ADOQy1();
        row.Edit();
        row.SetField("examineeid", std::string("1001"));
        row.SetField("username", std::string("张三"));
        row.SetField("paperpwd", std::string("pw1"));
        row.SetField("Exam_no", std::int64_t{1});
        row.SetField("examusetime", std::int64_t{1234});
        row.SetField("abcentflag", std::string("1"));
        row.SetField("cc_name", std::string("morning"));
        // The file list is stored enciphered with TextCipherKey; the restart must decipher it into
        // MaskFileList.
        row.SetField("info", AesEncryptText("notes.txt|", TextCipherKey, 0));
        row.Post();
        // Marks question 1 as done, so the restart must count one answered question.
        f.sessionDb->adocon()->Execute(
            "insert into Tresults (fiid, Q_no, Fitype, Done_s) values (1, 1, 0, '1')");
    }

    // NewProcess simulates a new client process; the second Start runs on the same drive and finds
    // the stored row.
    f.NewProcess();
    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    const app::ExamSession& s = *f.session;
    EXPECT_EQ(s.ExamineeId, "1001");
    EXPECT_EQ(s.ExamineeName, "张三");
    EXPECT_EQ(s.ExamUseTime, 1234);
    EXPECT_EQ(s.ExamNo, 1);
    EXPECT_EQ(s.AbsentFlag, "1");
    EXPECT_EQ(s.SessionName, "morning");
    EXPECT_EQ(s.AnsweredCount, 1);
    EXPECT_EQ(s.RemainingCount, 3);
    EXPECT_EQ(s.MaskFileList, "notes.txt|");
    // The paper's file list is found with the stored paper password "pw1", so the restart needs no
    // new login to recover it.
    EXPECT_EQ(s.PaperFileList, "notes.txt|sub/a.txt|b.txt|")
        << "looked up with the stored password, case ignored";
}

TEST(Startup, StorageBlockingIsAnnouncedToTheCompanionClient) {
    prepare::PaperSource source = SmallPaperSource();
    source.exam.shutUsb = 1;
    StartupFixture f(source);
    std::vector<platform::WindowMessage> received;
    // The messenger stands in for the companion client; it is registered under "Tqorvane" in the
    // runtime folder before Start, so start-up finds its window.
    platform::Messenger client(f.runtime.path());
    client.Register("Tqorvane", [&](const platform::WindowMessage& m) { received.push_back(m); });

    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    EXPECT_TRUE(f.session->UsbBlocked);
    EXPECT_NE(f.session->ClientWindow, 0u);
    // Messages arrive through the event loop, so it is pumped for at most 200 rounds of 5 ms until
    // both have come.
    for (int i = 0; i < 200 && received.size() < 2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].msg, platform::ClientMessage);
    // The first message carries the bar's handle, 4242 in this fixture, and lParam 0; the second
    // carries wParam 1 and lParam 27.
    EXPECT_EQ(received[0].wParam, 4242u) << "the bar's handle, so the client can answer";
    EXPECT_EQ(received[0].lParam, 0);
    EXPECT_EQ(received[1].wParam, 1u);
    EXPECT_EQ(received[1].lParam, 27);
}

TEST(Startup, MissingApplicationsAreAskedAboutAndNoEndsTheProgram) {
    for (const auto answer : {platform::DialogResult::Yes, platform::DialogResult::No}) {
        prepare::PaperSource source = SmallPaperSource();
        // Two program names that cannot exist, separated by "/" and closed by "|", so the check
        // finds both missing.
        source.exam.appList = "nosuchword/nosuchwriter/|";
        StartupFixture f(source);
        f.dialogs.Answer(answer);
        const bool yes = answer == platform::DialogResult::Yes;
        // Yes goes on to the login; No closes the program through "closeapp".
        EXPECT_EQ(f.Start(), yes ? StartupOutcome::LoginShown : StartupOutcome::Closed);
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(
            f.dialogs.shown()[0].text,
            "考试所需的应用程序 nosuchword   nosuchword   nosuchwriter   nosuchwriter    可能没有安装！\r\n"
            "建议更换机器！\r\n\r\n是否继续考试？");
        EXPECT_EQ(f.dialogs.shown()[0].caption, "系统提示");
        // The question must offer Yes and No, since the answer decides whether the exam goes on.
        EXPECT_EQ(f.dialogs.shown()[0].buttons, platform::DialogButtons::YesNo);
        EXPECT_EQ(f.host.Called("closeapp"), !yes);
        EXPECT_EQ(f.host.Called("ShowLoginWindow"), yes);
    }
}

TEST(Startup, FileSharingIsStoppedOnlyWhenTheConfigurationAsks) {
    for (const int shutNet : {0, 1}) {
        prepare::PaperSource source = SmallPaperSource();
        source.exam.shutNet = shutNet;
        StartupFixture f(source);
        ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
        // With shutnet=1 exactly these four stop calls are made, in this order with these numbers;
        // with shutnet=0 none at all.
        const std::vector<std::string> stops = {"stop Browser 1000", "stop LmHosts 5000",
                                                "stop Lanmanserver 0", "stop Server 0"};
        EXPECT_EQ(f.services.calls, shutNet == 0 ? std::vector<std::string>{} : stops)
            << "shutnet=" << shutNet;
    }
}

TEST(Startup, StorageBlockingWithoutAClientPostsNothing) {
    prepare::PaperSource source = SmallPaperSource();
    source.exam.shutUsb = 1;
    // No messenger is registered here, so start-up still sets UsbBlocked but finds no client
    // window and leaves ClientWindow at 0.
    StartupFixture f(source);
    ASSERT_EQ(f.Start(), StartupOutcome::LoginShown);
    EXPECT_TRUE(f.session->UsbBlocked);
    EXPECT_EQ(f.session->ClientWindow, 0u);
}

// A property-mark paper hides the file manager's summary page from start-up to the end of the client;
// other papers leave it alone.
TEST(Startup, PropertyMarkPaperHidesTheSummaryPageUntilTheClientEnds) {
    const std::string handlerKey =
        std::string(marks::PropertySheetHandlersKey) + "\\" + marks::SummaryPageHandler;
    for (const char* paperType : {"1", "0"}) {
        SCOPED_TRACE(paperType);
        prepare::PaperSource source = SmallPaperSource();
        source.exam.paperType = paperType;
        StartupFixture f(source);
        // The registry is a JSON file in the runtime folder, seeded with the summary page handler
        // before start-up runs.
        platform::FileRegistry registry(f.runtime / "registry.json");
        registry.WriteValue(platform::RegistryRoot::ClassesRoot, handlerKey, "", "Summary Properties Page");
        app::AppContext context = f.Context();
        context.registry = &registry;
        const bool marked = std::string(paperType) == "1";

        ASSERT_EQ(app::RunStartupSequence(context, f.host), StartupOutcome::LoginShown);
        EXPECT_EQ(registry.KeyExists(platform::RegistryRoot::ClassesRoot, handlerKey), !marked);

        // The test deletes the key itself, so whatever is read after closeapp is only what
        // closeapp writes back.
        registry.DeleteKey(platform::RegistryRoot::ClassesRoot, handlerKey);
        // A bar built on the same context, so closing it works on the same registry.
        app::Tksmainform bar(context);
        bar.closeapp();
        // Only a property-mark paper restores the handler with its value; an unmarked paper writes
        // nothing back.
        EXPECT_EQ(registry.ReadValue(platform::RegistryRoot::ClassesRoot, handlerKey, ""),
                  marked ? std::optional<std::string>("Summary Properties Page") : std::nullopt);
    }
}

}  // namespace
}  // namespace vantrel::test
