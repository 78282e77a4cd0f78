/*
 * Drives the companion service through a whole room: a RoomBroker, an InvigilatorLink that
 * receives status, presence and acknowledgements, and a CompanionLink on which the test answers as
 * the exam client. SetUp connects every receiver before starting the invigilator and the companion
 * and before connecting the link, so messages sent at start-up reach the handlers. Tests post
 * client messages with Tell or link.Post and use WaitFor until the expected status or
 * acknowledgement arrives. Command sends to ws01 and waits for the acknowledgement with the same
 * id.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QProcess>
#include <fstream>
#include <map>

#include "invigilator_link.h"
#include "platform/companion_endpoint.h"
#include "platform/companion_link.h"
#include "room_broker.h"
#include "submit/client_link.h"
#include "support/companion_service_process.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using platform::ClientMessage;
using platform::WindowMessage;
using room::CommandKind;
using room::Outcome;
using room::WorkstationState;

// The real companion service ("qorvane serve --room") under its own account, between the room's broker and
// this test, which stands in for the exam client on its link and answers as the client does: 16 with 17, 12
// with 13.
class CompanionRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Started()) << broker.Log();
        // Seats the companion as ws01; the status later reports seat "1", and Command addresses
        // ws01.
        broker.Seat(companion, "ws01");

        // Only the message receiver is given; the other two are left empty.
        link.SetReceivers([this](const WindowMessage& m, uid_t) { OnMessage(m); }, {}, {});
        QObject::connect(&invigilator, &room::InvigilatorLink::statusReceived,
                         [this](const room::WorkstationStatus& s) { status = s; });
        QObject::connect(&invigilator, &room::InvigilatorLink::presenceChanged,
                         [this](const QString&, bool now) { online = now; });
        QObject::connect(&invigilator, &room::InvigilatorLink::ackReceived,
                         [this](const room::CommandAck& ack) { acks[ack.commandId] = ack; });
        invigilator.Start();
        companion.Start();
        handle = link.Connect();
        // A zero handle means the link never reached the companion; its output is printed to show
        // why.
        ASSERT_NE(handle, 0u) << companion.Output();
    }

    // Records every code the companion sends. 16 is answered with 17 carrying the current minutes.
    // 12 first adds its wParam to minutes, then answers 13 with the new total, so tests read the
    // client's time from minutes.
    void OnMessage(const WindowMessage& m) {
        commands.push_back(m.lParam);
        if (m.lParam == 16) {
            link.Post(handle, {ClientMessage, minutes, 17});
        } else if (m.lParam == 12) {
            minutes += m.wParam;
            link.Post(handle, {ClientMessage, minutes, 13});
        }
    }

    // The ASSERT inside a void helper returns only from this helper, not from the calling test; a
    // failed post is still recorded as a failure.
    void Tell(std::uint64_t wParam, std::int64_t lParam) {
        ASSERT_TRUE(link.Post(handle, {ClientMessage, wParam, lParam}));
    }

    // Gives nothing when sending fails or no acknowledgement arrives within WaitFor's default
    // wait; otherwise gives the acknowledgement the ackReceived handler stored under the command's
    // id.
    std::optional<room::CommandAck> Command(CommandKind kind, std::int64_t number) {
        const auto sent = invigilator.Send(kind, number, {"ws01"});
        if (!sent || !WaitFor([&] { return acks.count(sent->id) != 0; })) {
            return std::nullopt;
        }
        return acks[sent->id];
    }

    RoomBroker broker{"1"};
    CompanionServiceProcess companion{QORVANE_PATH};
    platform::CompanionLink link{companion.socketDir / platform::CompanionLinkSocket, {0, CompanionUid}};
    platform::WindowHandle handle = 0;
    // The client's starting time in minutes; the expected 100 and 95 after Extend are counted from
    // it.
    std::uint64_t minutes = 90;
    std::vector<std::int64_t> commands;
    room::InvigilatorLink invigilator{broker.Settings("invigilator")};
    std::optional<room::WorkstationStatus> status;
    std::optional<bool> online;
    // Acknowledgements are keyed by command id, so Command can wait for the one answering its own
    // command.
    std::map<std::string, room::CommandAck> acks;
};

TEST_F(CompanionRoomTest, ReportsTheClientAndPassesCommandsOn) {
    // This pair of client messages comes before the status reaches InExam; the restart test opens
    // with the same pair.
    Tell(1, 0);
    Tell(1, 2);
    // AnswersCountWord builds wParam from the answered count, the total and a flag; the status
    // must then show 3 of 40.
    Tell(submit::link::AnswersCountWord(0, 40, false),
         submit::link::AnswersCounted);  // the answer window opens: nothing answered yet
    Tell(submit::link::AnswersCountWord(3, 40, true), submit::link::AnswersCounted);
    ASSERT_TRUE(WaitFor([&] {
        return status && status->state == WorkstationState::InExam && status->answered == 3;
    })) << companion.Output();
    EXPECT_EQ(status->total, 40);
    EXPECT_GT(status->lastAnswerAt, 0);
    EXPECT_EQ(status->seat, "1");
    // The remaining time must exceed 80 of the 90 minutes the client holds.
    ASSERT_TRUE(WaitFor([&] { return status->remainingSeconds > 80 * 60; }));

    const auto extended = Command(CommandKind::Extend, 10);
    ASSERT_TRUE(extended) << companion.Output();
    EXPECT_EQ(extended->outcome, Outcome::Applied);
    EXPECT_EQ(minutes, 100) << "the client was told to add 10 minutes";
    ASSERT_TRUE(WaitFor([&] { return status->remainingSeconds > 99 * 60; }));

    // 5000 minutes is refused, so minutes stays at 100.
    const auto refused = Command(CommandKind::Extend, 5000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, Outcome::Refused);
    EXPECT_EQ(minutes, 100) << "a refused command does not reach the client";

    ASSERT_TRUE(Command(CommandKind::Submit, 0));
    // Submit reaches the client as code 22.
    EXPECT_NE(std::find(commands.begin(), commands.end(), 22), commands.end());
    ASSERT_TRUE(WaitFor([&] { return status->state == WorkstationState::HandingIn; }));

    Tell(1, 1);  // the client ends
    ASSERT_TRUE(WaitFor([&] { return status->state == WorkstationState::Ended; }));
    // After the client has ended, a command is still acknowledged, with NoClient.
    const auto noClient = Command(CommandKind::Extend, 1);
    ASSERT_TRUE(noClient);
    EXPECT_EQ(noClient->outcome, Outcome::NoClient);

    // The companion's log names each command with its number and its sender.
    EXPECT_NE(companion.Output().find("\"extend 10\" from invigilator"), std::string::npos)
        << companion.Output();

    // A companion killed without a word is offline at once: the broker sends its will.
    ASSERT_EQ(online, std::optional<bool>(true));
    ::kill(static_cast<pid_t>(companion.process.processId()), SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return online == std::optional<bool>(false); }, 15000));
}

TEST_F(CompanionRoomTest, ComesBackAfterTheBrokerRestarts) {
    Tell(1, 0);
    Tell(1, 2);
    ASSERT_TRUE(WaitFor([&] { return status && status->state == WorkstationState::InExam; }))
        << companion.Output();

    // Clearing status and online first makes the wait below see only a status published after the
    // restart.
    status.reset();
    online.reset();
    ASSERT_TRUE(broker.Restart()) << broker.Log();
    // Both sides try again (1 s, then longer pauses); the workstation publishes its status once it is back.
    ASSERT_TRUE(WaitFor([&] { return status && status->state == WorkstationState::InExam; }, 30000))
        << companion.Output();
    const auto extended = Command(CommandKind::Extend, 5);
    ASSERT_TRUE(extended) << companion.Output();
    EXPECT_EQ(extended->outcome, Outcome::Applied);
    // 95 is the starting 90 plus 5; the fixture is set up afresh for each test.
    EXPECT_EQ(minutes, 95);
}

TEST_F(CompanionRoomTest, TheRoomSeesWhoLoggedInAndWhetherTheirAnswersReachedTheRoom) {
    const std::string ticket = "2026100001";
    Tell(1, 0);
    // LoginTextOf sends ticket and name along with LoggedIn; the status then reports both, with no
    // copy yet and copyLate false.
    ASSERT_TRUE(link.Post(handle, {ClientMessage, 1, submit::link::LoggedIn},
                          submit::link::LoginTextOf(ticket, "张三")));
    ASSERT_TRUE(WaitFor([&] { return status && status->ticket == ticket; })) << companion.Output();
    EXPECT_EQ(status->examinee, "张三");
    EXPECT_FALSE(status->copyLate);
    EXPECT_EQ(status->lastCopyAt, 0);

    // The client hands over copies of its answers: one the companion cannot prove, then a good one.
    TempDir dir;
    // Writes the bytes to a file and posts an open descriptor of it with the message; the local
    // descriptor is closed right after posting.
    const auto handOver = [&](const std::string& bytes) {
        const std::filesystem::path file = dir.path() / "snapshot";
        std::ofstream(file, std::ios::trunc) << bytes;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool posted = link.Post(handle, {ClientMessage, 0, submit::link::LiveAnswers}, ticket, fd);
        ::close(fd);
        return posted;
    };
    // An empty copy cannot be proved and sets copyLate. A file starting with the SQLite header
    // "SQLite format 3" is accepted, clearing copyLate and setting lastCopyAt.
    ASSERT_TRUE(handOver(""));
    ASSERT_TRUE(WaitFor([&] { return status->copyLate; })) << companion.Output();
    ASSERT_TRUE(handOver("SQLite format 3"));
    ASSERT_TRUE(WaitFor([&] { return !status->copyLate && status->lastCopyAt > 0; })) << companion.Output();
    // lastCopyAt counts seconds since the epoch and must lie within a minute of now.
    EXPECT_LE(std::abs(status->lastCopyAt - QDateTime::currentSecsSinceEpoch()), 60);
}

}  // namespace
}  // namespace vantrel::test
