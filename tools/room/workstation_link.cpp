/*
 * Connects one workstation to the room broker: it publishes its online flag and status,
 * acknowledges commands, and receives commands meant for itself or for the whole room. The session
 * is created with a will that publishes the offline flag on the workstation's online topic. Each
 * connect publishes the online flag there and republishes the last status. Report stores status_
 * and publishes only when something other than the countdown has changed, or the countdown has
 * drifted. The heartbeat republishes the last status regularly. Incoming commands are filtered by
 * topic, decoded and deduplicated by id before commandReceived is emitted.
 */
#include "workstation_link.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel::room {

namespace {

// Commands remembered so that one delivered twice is done once.
constexpr std::size_t kRememberedIds = 512;
// How far the remaining time may drift from the room's own countdown before it counts as a change.
constexpr std::int64_t kCountdownSlackSeconds = 2;

}  // namespace

WorkstationLink::WorkstationLink(const BrokerSettings& settings, QObject* parent)
    : QObject(parent),
      name_(settings.account),
      topics_(settings.room),
      session_(settings, "ws-" + settings.account,
               MqttSession::Will{topics_.Online(settings.account), EncodeOnline(false), true}) {
    connect(&session_, &MqttSession::connected, this, [this] {
        session_.Publish(topics_.Online(name_), EncodeOnline(true), true);
        PublishStatus();
        emit connectionChanged(true, {});
    });
    connect(&session_, &MqttSession::disconnected, this,
            [this](const QString& reason) { emit connectionChanged(false, reason); });
    connect(&session_, &MqttSession::message, this, &WorkstationLink::OnMessage);
    heartbeat_.setInterval(HeartbeatSeconds * 1000);
    connect(&heartbeat_, &QTimer::timeout, this, &WorkstationLink::PublishStatus);
}

// The subscriptions are placed before the session starts, and the heartbeat runs only after Start.
void WorkstationLink::Start() {
    session_.Subscribe(topics_.CommandsFor(name_));
    session_.Subscribe(topics_.RoomCommands());
    session_.Start();
    heartbeat_.start();
}

void WorkstationLink::Report(WorkstationStatus status) {
    status.workstation = name_;
    status_ = status;
    if (published_) {
        WorkstationStatus before = *published_;
        // Example: 600 published 3500 ms ago counts down to 597. A new report of 598 is off by 1
        // and is skipped if everything else matches; 594 is off by 3 and is published.
        const std::int64_t counted = before.remainingSeconds - sincePublished_.elapsed() / 1000;
        // The new remaining time is copied in so that the equality test compares only the other
        // fields.
        before.remainingSeconds = status.remainingSeconds;
        if (before == status && std::abs(counted - status.remainingSeconds) <= kCountdownSlackSeconds) {
            return;
        }
    }
    PublishStatus();
}

void WorkstationLink::PublishStatus() {
    // published_ and the drift clock move only when Publish succeeds, so a failed publish is tried
    // again on the next report or heartbeat.
    if (status_ && session_.Publish(topics_.Status(name_), EncodeStatus(*status_), true)) {
        published_ = status_;
        sincePublished_.start();
    }
}

void WorkstationLink::Acknowledge(const CommandAck& ack) {
    CommandAck own = ack;
    own.workstation = name_;
    session_.Publish(topics_.Event(name_), EncodeAck(own));
}

void WorkstationLink::OnMessage(const QString& topic, const QByteArray& payload) {
    const auto parsed = topics_.Parse(topic.toStdString());
    if (!parsed || parsed->kind != RoomTopics::Parsed::Kind::Command ||
        (!parsed->workstation.empty() && parsed->workstation != name_)) {
        return;
    }
    auto command = DecodeCommand(payload.toStdString());
    if (!command) {
        return;
    }
    // Remembered ids are searched one by one, and the oldest is forgotten once there are more than
    // 512. A repeat that arrives after that many newer commands is carried out again.
    if (std::find(seenIds_.begin(), seenIds_.end(), command->id) != seenIds_.end()) {
        return;
    }
    seenIds_.push_back(command->id);
    if (seenIds_.size() > kRememberedIds) {
        seenIds_.pop_front();
    }
    // The sender is taken from the topic and overwrites whatever the payload carried.
    command->sender = parsed->sender;
    emit commandReceived(*command);
}

}  // namespace vantrel::room
