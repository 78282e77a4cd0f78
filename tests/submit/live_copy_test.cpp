// The room's live copy of the answers: the in-process client answers while the real companion service
// runs under its own account; the snapshots of the answer database reach the collection folder's
// "live/<ticket>/" and read back with the sqlcipher shell.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "answer/answer_controls_ui.h"
#include "db/exam_files.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "services/archive.h"
#include "submit/client_link.h"
#include "submit/companion_route.h"
#include "submit/live_answer_copy.h"
#include "support/answer_window_fixture.h"
#include "support/companion_service_process.h"
#include "support/package_tools.h"
#include "support/scoped_env.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LiveCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        w = &f.LogIn();
        route = std::make_unique<submit::CompanionRoute>(*f.context, *link);
        live = std::make_unique<submit::LiveAnswerCopy>(*f.context, *link, 1s, 1s);
        route->SetReceiver([this](const platform::WindowMessage& m) {
            if (!live->Take(m)) {
                f.bar->ReceiveFromCompanion(m);
            }
        });
        link->Watch(100);
        live->Watch(100);
    }

    // The client ends without a word, as when it is killed: its connection closes.
    void EndClient() {
        live.reset();
        route.reset();
        link.reset();
    }

    // Question 1's answer in the room's copy; "" while there is no copy.
    std::string CopiedAnswer() const {
        if (!fs::exists(copy)) {
            return {};
        }
        return SqlcipherQuery(copy, db::FixedDbPassword, "select stu_ans from Tresults where Q_no=1");
    }

    // The environment packages in the room's copy.
    std::vector<fs::path> Packages() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(copy.parent_path(), error)) {
            if (entry.path().filename().string().ends_with("_disk.zip")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    AnswerWindowFixture f;
    answer::Texam_form* w = nullptr;
    ScopedEnv runtime{"VANTREL_RUNTIME_DIR", f.runtime.path().c_str()};
    CompanionServiceProcess companion{QORVANE_PATH};
    ScopedEnv companionAccount{"VANTREL_COMPANION_UID", std::to_string(CompanionUid).c_str()};
    std::unique_ptr<platform::CompanionLink> link = std::make_unique<platform::CompanionLink>(
        companion.socketDir / platform::CompanionLinkSocket, platform::TrustedCompanionUids());
    std::unique_ptr<submit::CompanionRoute> route;
    std::unique_ptr<submit::LiveAnswerCopy> live;
    fs::path copy = companion.collection / "live" / "1001" / "answers.db";
};

TEST_F(LiveCopy, EveryChangeReachesTheRoomAndAFailedCopyIsTakenAgain) {
    ASSERT_TRUE(HasProgram("sqlcipher"));
    companion.Start();
    ASSERT_TRUE(WaitFor([&] { return link->Current() != 0; }));
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    QTest::mouseClick(w->fbiao, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return CopiedAnswer() == "0100\n"; }, 10000)) << companion.Output();
    EXPECT_EQ(SqlcipherQuery(copy, db::FixedDbPassword, "select Q_flag from Tresults where Q_no=1"), "1\n")
        << "the doubt flag goes with it";
    EXPECT_TRUE(companion.AwaitOutput("live copy of 1001 proven"));
    EXPECT_FALSE(fs::exists(copy.string() + "-wal")) << "a single file that opens anywhere";

    // The room's folder refuses the next copy: the proven one stays, and the copy follows once it can.
    ASSERT_EQ(::chmod(copy.parent_path().c_str(), 0500), 0);
    QTest::mouseClick(w->OptionRadios[2], Qt::LeftButton);
    ASSERT_TRUE(companion.AwaitOutput("live copy failed"));
    EXPECT_EQ(CopiedAnswer(), "0100\n");
    ASSERT_EQ(::chmod(copy.parent_path().c_str(), 0700), 0);
    EXPECT_TRUE(WaitFor([&] { return CopiedAnswer() == "0010\n"; }, 10000)) << companion.Output();
}

// A process of the exam group that is not the client: it connects to the link socket, hands over a file of
// its own as the live copy of ticket, and prints the companion's answer (29 proven, 30 refused).
constexpr const char* kForeignCopy = R"(
import array, os, socket, struct, sys, tempfile
link = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
link.connect(sys.argv[1])
with tempfile.TemporaryFile() as planted:
    planted.write(b"SQLite format 3\0 planted answers")
    planted.flush()
    link.sendmsg([struct.pack("<IIQq", 0x4D575456, 0x8136, 0, 28) + sys.argv[2].encode()],
                 [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", [planted.fileno()]))])
    link.settimeout(10)
    while True:
        code = struct.unpack("<IIQq", link.recv(2048)[:24])[3]
        if code in (29, 30):
            print("answer", code)
            break
)";

TEST_F(LiveCopy, NoOtherProcessOfTheExamGroupStoresACopyForAnyTicket) {
    ASSERT_TRUE(HasProgram("sqlcipher") && fs::exists("/usr/bin/python3"));
    companion.Start();
    ASSERT_TRUE(WaitFor([&] { return link->Current() != 0; }));
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return CopiedAnswer() == "0100\n"; }, 10000)) << companion.Output();

    const auto foreign = [&](const std::string& ticket) {
        return RunProgramAs(
                   "/usr/bin/python3",
                   {"-c", kForeignCopy,
                    QString::fromStdString((companion.socketDir / platform::CompanionLinkSocket).string()),
                    QString::fromStdString(ticket)},
                   ExamineeUid, {ExamineeUid})
            .output;
    };
    // While the client runs: neither its examinee's copy nor another examinee's.
    EXPECT_EQ(foreign("1001"), "answer 30\n");
    EXPECT_EQ(foreign("2002"), "answer 30\n");
    // Once the client is gone (killed by the examinee, say), the workstation still belongs to 1001.
    EndClient();
    QTest::qWait(300);
    EXPECT_EQ(foreign("2002"), "answer 30\n");
    EXPECT_EQ(CopiedAnswer(), "0100\n");
    EXPECT_FALSE(fs::exists(companion.collection / "live" / "2002"));
    EXPECT_TRUE(
        companion.AwaitOutput("refused the live copy of 2002: the examinee of this workstation is 1001"));
}

// A process of the examinee's account asking the control socket for the room's live copies (request 100
// lists, 101 fetches the ticket given): it prints each item it gets, with "+file" when a descriptor came
// with it, and the answer (0 done, 1 refused).
constexpr const char* kRoomRequest = R"(
import socket, struct, sys
control = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
control.connect(sys.argv[1])
control.send(struct.pack("<IIQq", 0x4D575456, 0x8136, 0, int(sys.argv[2])) + sys.argv[3].encode())
control.settimeout(10)
while True:
    data, fds, flags, _ = socket.recv_fds(control, 2048, 1)
    tag, msg, wparam, lparam = struct.unpack("<IIQq", data[:24])
    if lparam == 102:
        print("item", data[24:].decode(), "+file" if fds else "")
    else:
        print("answer", wparam)
        break
)";

TEST_F(LiveCopy, TheRoomsCopiesGoOnlyToInvigilatorsOrWhereAnInvigilatorReleasedOne) {
    ASSERT_TRUE(fs::exists("/usr/bin/python3"));
    companion.Start();
    ASSERT_TRUE(WaitFor([&] { return link->Current() != 0; }));
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Packages().size() == 1 && fs::exists(copy); }, 10000))
        << companion.Output();

    const auto ask = [&](int request, const std::string& ticket) {
        return RunProgramAs(
                   "/usr/bin/python3",
                   {"-c", kRoomRequest,
                    QString::fromStdString((companion.socketDir / platform::CompanionControlSocket).string()),
                    QString::number(request), QString::fromStdString(ticket)},
                   ExamineeUid, {ExamineeUid})
            .output;
    };
    EXPECT_EQ(ask(platform::ListLiveCopiesRequest, ""), "answer 1\n");
    EXPECT_EQ(ask(platform::FetchLiveCopyRequest, "1001"), "answer 1\n");
    EXPECT_NE(companion.Send({"restore", "1001"}, ExamineeUid).exitCode, 0) << "only invigilators release";
    EXPECT_EQ(ask(platform::FetchLiveCopyRequest, "1001"), "answer 1\n");

    const Finished released =
        companion.Send({"restore", "1001"}, InvigilatorUid, {InvigilatorUid, InvigilatorGid});
    ASSERT_EQ(released.exitCode, 0) << released.output;
    EXPECT_EQ(ask(platform::FetchLiveCopyRequest, "2002"), "answer 1\n") << "only the released copy";
    const std::string listed = ask(platform::ListLiveCopiesRequest, "");
    EXPECT_TRUE(listed.starts_with("item 1001 \nanswer 0")) << listed;
    const std::string fetched = ask(platform::FetchLiveCopyRequest, "1001");
    EXPECT_EQ(fetched,
              "item " + Packages()[0].filename().string() + " +file\nitem answers.db +file\nanswer 0\n");
    EXPECT_EQ(ask(platform::FetchLiveCopyRequest, "1001"), "answer 1\n") << "a release serves one restore";
}

TEST_F(LiveCopy, TheExamineesFilesFollowAsAnEnvironmentPackageWhenTheyChange) {
    ASSERT_TRUE(HasProgram("sqlcipher") && HasProgram("unzip"));
    companion.Start();
    ASSERT_TRUE(WaitFor([&] { return link->Current() != 0; }));
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Packages().size() == 1; }, 10000)) << companion.Output();
    EXPECT_TRUE(Packages()[0].filename().string().starts_with("1001_" + f.session->SessionName + "_"));

    WriteFile(fs::path(f.session->StudentDir) / "作答.txt", "saved work");
    TempDir unpacked;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto now = Packages();
            fs::remove_all(unpacked / "考生文件夹");
            return now.size() == 1 &&
                   UnzipWithPassword(now[0], std::string(ArchivePassword), unpacked.path()) == 0 &&
                   fs::exists(unpacked / "考生文件夹" / "作答.txt");
        },
        10000))
        << companion.Output();
    EXPECT_EQ(ReadFile(unpacked / "考生文件夹" / "作答.txt"), "saved work");
    EXPECT_EQ(SqlcipherQuery(unpacked / "kexam_inf" / db::PaperDbName, db::FixedDbPassword,
                             "select stu_ans from Tresults where Q_no=1"),
              "0100\n");
    EXPECT_TRUE(fs::exists(unpacked / "kexam_inf" / "check.ini"));

    // Nothing changed: nothing more is packed.
    const auto stored = [&] {
        const std::string out = companion.Output();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = out.find("live copy of the files of", at)) != std::string::npos;
             ++at) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return stored() == 2; })) << companion.Output();
    QTest::qWait(2500);
    EXPECT_EQ(stored(), 2U) << companion.Output();
}

TEST_F(LiveCopy, WithoutACompanionNothingIsCopied) {
    f.Show(1);
    QTest::mouseClick(w->OptionRadios[1], Qt::LeftButton);
    QTest::qWait(500);
    EXPECT_FALSE(fs::exists(submit::LiveAnswerCopy::SnapshotFile(*f.session)));
}

}  // namespace
}  // namespace vantrel::test
