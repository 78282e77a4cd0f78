/*
 * Checks the room's topic parser and JSON payload codecs. Each topic builder's output must parse
 * back to its kind, workstation and sender, and foreign or malformed topics must be rejected.
 * Status, command and acknowledgement payloads must survive an encode-decode round trip, and the
 * decoders must refuse ill-formed input.
 */
#include <gtest/gtest.h>

#include "mqtt_room_codec.h"

namespace vantrel::room {
namespace {

using Kind = RoomTopics::Parsed::Kind;

TEST(RoomTopics, TellsWhatATopicIsAndWhoSentACommand) {
    const RoomTopics topics("R101");
    struct Case {
        std::string topic;
        std::optional<Kind> kind;
        std::string workstation;
        std::string sender;
    } cases[] = {
        {topics.Status("ws01"), Kind::Status, "ws01", ""},
        {topics.Online("ws01"), Kind::Online, "ws01", ""},
        {topics.Event("ws01"), Kind::Event, "ws01", ""},
        {topics.CommandTo("inv1", "ws01"), Kind::Command, "ws01", "inv1"},
        {topics.CommandToRoom("inv1"), Kind::Command, "", "inv1"},
        {"vantrel/R102/ws/ws01/status", std::nullopt, "", ""},  // another room
        {"vantrel/R101/ws/ws01/other", std::nullopt, "", ""},
        {"vantrel/R101/ws/ws01/status/x", std::nullopt, "", ""},
        {"vantrel/R101/ws/+/status", std::nullopt, "", ""},
        {"vantrel/R101/cmd/inv1", std::nullopt, "", ""},
        {"vantrel/R101/cmd/inv 1/room", std::nullopt, "", ""},
        {"vantrel/R101/ws//status", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        const auto parsed = topics.Parse(c.topic);
        // ASSERT ends the test at the first case whose acceptance differs, before its field checks
        // run.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind);
            EXPECT_EQ(parsed->workstation, c.workstation);
            EXPECT_EQ(parsed->sender, c.sender);
        }
    }
}

TEST(RoomPayloads, RoundTrip) {
    WorkstationStatus status{"ws07", "10.0.0.7", "7", "2026100007", "张三", WorkstationState::HandingIn,
                             -30,    12,         40,  1797150000,   "6.1",  1797149990,
                             true};
    EXPECT_EQ(DecodeStatus(EncodeStatus(status)), status);
    const RoomCommand command{"inv1-1-1", "inv1", CommandKind::Extend, -5};
    // value() throws if decoding failed, which ends the test with an error instead of comparing an
    // empty result.
    RoomCommand decoded = DecodeCommand(EncodeCommand(command)).value();
    EXPECT_TRUE(decoded.sender.empty()) << "the sender never travels in the payload";
    // The sender is filled in by hand because the payload never carries it; only then can the
    // whole struct be compared.
    decoded.sender = "inv1";
    EXPECT_EQ(decoded, command);
    const CommandAck ack{"inv1-1-1", "ws07", Outcome::Refused, "没有考生在考试"};
    EXPECT_EQ(DecodeAck(EncodeAck(ack)), ack);
}

TEST(RoomPayloads, RefusesWhatIsNotWellFormed) {
    const std::string good =
        EncodeStatus({"ws01", "", "", "", "", WorkstationState::InExam, 60, 0, 0, 0, ""});
    ASSERT_TRUE(DecodeStatus(good));
    // Each bad status breaks one rule. They are: not JSON, not an object, an unknown state, a
    // space in the name, a number out of range, fractional or negative, a string field given a
    // number, an over-long name, and a good status whose closing brace is replaced by a 5000-byte
    // padding field.
    for (const std::string& bad : {
             std::string("not json"),
             std::string("[1,2]"),
             std::string(R"({"workstation":"ws01","state":"dancing"})"),
             std::string(R"({"workstation":"ws 01","state":"in-exam"})"),
             std::string(R"({"workstation":"ws01","state":"in-exam","remaining":1e12})"),
             std::string(R"({"workstation":"ws01","state":"in-exam","answered":1.5})"),
             std::string(R"({"workstation":"ws01","state":"in-exam","answered":-1})"),
             std::string(R"({"workstation":"ws01","state":"in-exam","ticket":7})"),
             R"({"workstation":"ws01","state":"in-exam","examinee":")" + std::string(300, 'x') + "\"}",
             good.substr(0, good.size() - 1) + ",\"pad\":\"" + std::string(5000, 'x') + "\"}",
         }) {
        EXPECT_FALSE(DecodeStatus(bad)) << bad.substr(0, 80);
    }
    // The bad commands have an unknown command word, a slash in the id, no id at all, and a number
    // too large for an extension.
    for (const std::string& bad : {
             std::string(R"({"id":"c1","command":"format-disk"})"),
             std::string(R"({"id":"c/1","command":"submit"})"),
             std::string(R"({"command":"submit"})"),
             std::string(R"({"id":"c1","command":"extend","number":1000000})"),
         }) {
        EXPECT_FALSE(DecodeCommand(bad)) << bad;
    }
}

}  // namespace
}  // namespace vantrel::room
