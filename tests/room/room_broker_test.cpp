/*
 * Checks the broker's own access rules against a room with two workstation accounts: which
 * credentials, transports and CAs it accepts, and which command and event topics an account may
 * publish to. Refusal opens one probe session and reports how it ended. The second test seats a
 * companion as ws01 next to a real invigilator and an intruder using ws02's account.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "invigilator_link.h"
#include "mqtt_room_codec.h"
#include "mqtt_session.h"
#include "room_broker.h"
#include "room_companion.h"
#include "room_setup.h"
#include "simulated_client.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

using room::BrokerSettings;
using room::MqttSession;

// How a session that the broker should refuse ends: the reason, or empty when it connected.
std::optional<QString> Refusal(const BrokerSettings& settings) {
    // The lambdas write to these locals by reference; the session holding those connections is
    // destroyed at the end of this function. If both signals arrive, connected wins. If neither
    // comes within 8 seconds, the result is "no answer", so a silent broker also counts as a
    // refusal.
    MqttSession session(settings, "probe");
    std::optional<QString> reason;
    bool connected = false;
    QObject::connect(&session, &MqttSession::disconnected, [&](const QString& why) { reason = why; });
    QObject::connect(&session, &MqttSession::connected, [&] { connected = true; });
    session.Start();
    WaitFor([&] { return connected || reason; }, 8000);
    return connected ? std::nullopt : std::optional<QString>(reason.value_or("no answer"));
}

class RoomBrokerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker.Started()) << broker.Log(); }

    // "2" gives the plan the workstations ws01 and ws02, plus the default invigilator account.
    RoomBroker broker{"2"};
};

TEST_F(RoomBrokerTest, TlsWithTheRoomsCaAndTheRightPasswordOnly) {
    EXPECT_FALSE(Refusal(broker.Settings("ws01"))) << "the room's own account connects";

    BrokerSettings wrongPassword = broker.Settings("ws01");
    // One extra character makes the password wrong while the user name stays valid.
    wrongPassword.password += "x";
    const auto refused = Refusal(wrongPassword);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains("not authori")) << refused->toStdString();

    BrokerSettings plain = broker.Settings("ws01");
    plain.plain = true;
    EXPECT_TRUE(Refusal(plain)) << "no plain TCP on the room's TLS listener";

    // A client that trusts another room's authority does not take this broker's certificate.
    TempDir other;
    // A second room written into its own folder gets a ca.crt of its own.
    room::RoomPlan otherRoom{"R102", {"ws01"}, {"invigilator"}};
    room::WriteRoom(otherRoom, other.path());
    BrokerSettings strangeCa = broker.Settings("ws01");
    strangeCa.caFile = other.path() / "ca.crt";
    EXPECT_TRUE(Refusal(strangeCa));
}

// The broker lets a command through only from an invigilator's account under its own name: a workstation's
// account, or an invigilator posing as another, publishes into nothing.
TEST_F(RoomBrokerTest, OnlyInvigilatorsCommandAndOnlyUnderTheirOwnName) {
    qorvane::SimulatedClient client(1, 1);
    std::vector<std::string> log;
    qorvane::RoomCompanion companion(broker.Settings("ws01"), client, "10.0.0.1",
                                     [&](const std::string& line) { log.push_back(line); });
    companion.Start();
    room::InvigilatorLink invigilator(broker.Settings("invigilator"));
    std::vector<room::CommandAck> acks;
    QObject::connect(&invigilator, &room::InvigilatorLink::ackReceived,
                     [&](const room::CommandAck& ack) { acks.push_back(ack); });
    invigilator.Start();
    // The first companion log line shows the companion is running before the forged messages go
    // out, so their lack of effect cannot be just lateness.
    ASSERT_TRUE(WaitFor([&] { return invigilator.Connected() && !log.empty(); }));

    MqttSession intruder(broker.Settings("ws02"), "intruder");
    intruder.Start();
    ASSERT_TRUE(WaitFor([&] { return intruder.Connected(); }));
    const room::RoomTopics topics("R101");
    const std::string submit = room::EncodeCommand({"forged1", "", room::CommandKind::Submit, 0});
    // Each Publish returning true only shows the client sent the message. What the broker does
    // with it is judged afterwards by the acks and the client's state.
    for (const std::string& topic :
         {topics.CommandTo("ws02", "ws01"), topics.CommandToRoom("ws02"),
          topics.CommandTo("invigilator", "ws01"), topics.CommandToRoom("invigilator")}) {
        EXPECT_TRUE(intruder.Publish(topic, submit)) << topic;
    }
    // The intruder's account may not forge the workstation's answer either.
    intruder.Publish(topics.Event("ws01"), room::EncodeAck({"forged1", "ws01", room::Outcome::Applied, ""}));
    // The condition never holds, so this waits the full 3 seconds for anything the broker might
    // have let through.
    WaitFor([] { return false; }, 3000);
    EXPECT_TRUE(acks.empty());
    EXPECT_EQ(client.Status().state, room::WorkstationState::InExam) << "nothing happened";

    // The genuine command proves the path works, so the silence above came from the broker's rules
    // and not from a broken link.
    ASSERT_TRUE(invigilator.Send(room::CommandKind::Submit, 0, {"ws01"}));
    ASSERT_TRUE(WaitFor([&] { return !acks.empty(); }));
    EXPECT_EQ(acks[0].outcome, room::Outcome::Applied);
    EXPECT_EQ(client.Status().state, room::WorkstationState::HandingIn);
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) {
                               return l.find("\"submit\" from invigilator") != std::string::npos;
                           }),
              log.end())
        << "the workstation logs each command with its sender";
}

}  // namespace
}  // namespace vantrel::test
