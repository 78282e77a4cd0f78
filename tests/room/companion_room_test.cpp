#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <map>

#include "invigilator_link.h"
#include "platform/messenger.h"
#include "room_broker.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using platform::ClientMessage;
using platform::WindowMessage;
using room::CommandKind;
using room::Outcome;
using room::WorkstationState;

// The real companion ("qorvane serve --room") between the room's broker and this test, which stands in for
// the exam client on the link and answers as the client does: 16 with 17, 12 with 13.
class CompanionRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Started()) << broker.Log();
        std::filesystem::create_directories(collection);
        client = messenger.Register("Tksmainform", [this](const WindowMessage& m) { OnMessage(m); });
        QObject::connect(&link, &room::InvigilatorLink::statusReceived,
                         [this](const room::WorkstationStatus& s) { status = s; });
        QObject::connect(&link, &room::InvigilatorLink::presenceChanged,
                         [this](const QString&, bool now) { online = now; });
        QObject::connect(&link, &room::InvigilatorLink::ackReceived,
                         [this](const room::CommandAck& ack) { acks[ack.commandId] = ack; });
        link.Start();
        companion.setProcessChannelMode(QProcess::MergedChannels);
        companion.start(QORVANE_PATH, {"serve", "--collect", QString::fromStdString(collection.string()),
                                       "--drive", QString::fromStdString(drive.path().string()), "--room",
                                       QString::fromStdString(broker.SettingsOf("ws01").string())});
        ASSERT_TRUE(companion.waitForStarted(5000));
        ASSERT_TRUE(WaitFor([&] { return companionWindow != 0; })) << companion.readAll().toStdString();
    }
    void TearDown() override {
        companion.kill();
        companion.waitForFinished(5000);
    }

    void OnMessage(const WindowMessage& m) {
        commands.push_back(m.lParam);
        if (m.lParam == 24) {
            companionWindow = m.wParam;
        } else if (m.lParam == 16) {
            messenger.PostMessage(companionWindow, ClientMessage, minutes, 17);
        } else if (m.lParam == 12) {
            minutes += static_cast<std::int64_t>(m.wParam);
            messenger.PostMessage(companionWindow, ClientMessage, minutes, 13);
        }
    }

    void Tell(std::uint64_t wParam, std::int64_t lParam) {
        ASSERT_TRUE(messenger.PostMessage(companionWindow, ClientMessage, wParam, lParam));
    }

    std::optional<room::CommandAck> Command(CommandKind kind, std::int64_t number) {
        const auto sent = link.Send(kind, number, {"ws01"});
        if (!sent || !WaitFor([&] { return acks.count(sent->id) != 0; })) {
            return std::nullopt;
        }
        return acks[sent->id];
    }

    RoomBroker broker{"1"};
    TempDir runtime;
    ScopedEnv privateRuntime{"VANTREL_RUNTIME_DIR", runtime.path().c_str()};
    platform::Messenger messenger{runtime.path()};
    TempDir drive;
    TempDir share;
    std::filesystem::path collection = share.path() / "collect";
    platform::WindowHandle client = 0;
    platform::WindowHandle companionWindow = 0;
    std::int64_t minutes = 90;
    std::vector<std::int64_t> commands;
    room::InvigilatorLink link{broker.Settings("invigilator")};
    std::optional<room::WorkstationStatus> status;
    std::optional<bool> online;
    std::map<std::string, room::CommandAck> acks;
    QProcess companion;
};

TEST_F(CompanionRoomTest, ReportsTheClientAndPassesCommandsOn) {
    Tell(client, 0);
    Tell(client, 2);
    Tell(40ull << 32, 28);  // the answer window opens: nothing answered yet
    Tell(3 | (40ull << 32), 28);
    ASSERT_TRUE(WaitFor([&] {
        return status && status->state == WorkstationState::InExam && status->answered == 3;
    })) << companion.readAll().toStdString();
    EXPECT_EQ(status->total, 40);
    EXPECT_GT(status->lastAnswerAt, 0);
    EXPECT_EQ(status->seat, "1");
    ASSERT_TRUE(WaitFor([&] { return status->remainingSeconds > 80 * 60; }));

    const auto extended = Command(CommandKind::Extend, 10);
    ASSERT_TRUE(extended) << companion.readAll().toStdString();
    EXPECT_EQ(extended->outcome, Outcome::Applied);
    EXPECT_EQ(minutes, 100) << "the client was told to add 10 minutes";
    ASSERT_TRUE(WaitFor([&] { return status->remainingSeconds > 99 * 60; }));

    const auto refused = Command(CommandKind::Extend, 5000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, Outcome::Refused);
    EXPECT_EQ(minutes, 100) << "a refused command does not reach the client";

    ASSERT_TRUE(Command(CommandKind::Submit, 0));
    EXPECT_NE(std::find(commands.begin(), commands.end(), 22), commands.end());
    ASSERT_TRUE(WaitFor([&] { return status->state == WorkstationState::HandingIn; }));

    Tell(client, 1);  // the client ends
    ASSERT_TRUE(WaitFor([&] { return status->state == WorkstationState::Ended; }));
    const auto noClient = Command(CommandKind::Extend, 1);
    ASSERT_TRUE(noClient);
    EXPECT_EQ(noClient->outcome, Outcome::NoClient);

    const QString log = QString::fromUtf8(companion.readAll());
    EXPECT_TRUE(log.contains("\"extend 10\" from invigilator")) << log.toStdString();

    // A companion killed without a word is offline at once: the broker sends its will.
    ASSERT_EQ(online, std::optional<bool>(true));
    ::kill(static_cast<pid_t>(companion.processId()), SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return online == std::optional<bool>(false); }, 15000));
}

}  // namespace
}  // namespace vantrel::test
