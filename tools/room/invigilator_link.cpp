/*
 * Carries the invigilator's side of the room over one MQTT session: it subscribes to every
 * workstation's topics, turns each message into a status, presence or acknowledgement signal, and
 * publishes commands under the invigilator's own account. Start must run after the signals are
 * connected, since messages flow from then on.
 */
#include "invigilator_link.h"

#include <unistd.h>
#include <QDateTime>

namespace vantrel::room {

InvigilatorLink::InvigilatorLink(const BrokerSettings& settings, QObject* parent)
    : QObject(parent),
      account_(settings.account),
      topics_(settings.room),
      session_(settings, "inv-" + settings.account + "-" + std::to_string(::getpid())) {
    connect(&session_, &MqttSession::connected, this, [this] { emit connectionChanged(true, {}); });
    connect(&session_, &MqttSession::disconnected, this,
            [this](const QString& reason) { emit connectionChanged(false, reason); });
    connect(&session_, &MqttSession::message, this, &InvigilatorLink::OnMessage);
}

void InvigilatorLink::Start() {
    // Subscribing before Start means the session replays the pattern on its first connection.
    session_.Subscribe(topics_.EveryWorkstation());
    session_.Start();
}

std::optional<RoomCommand> InvigilatorLink::Send(CommandKind kind, std::int64_t number,
                                                 const std::vector<std::string>& workstations) {
    RoomCommand command;
    // An id such as ACCOUNT-MILLISECONDS-N: the counter keeps ids apart when two commands are sent
    // within one millisecond.
    command.id =
        account_ + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++sent_);
    command.sender = account_;
    command.kind = kind;
    // Commands that take no number always go out with 0.
    command.number = TakesNumber(kind) ? number : 0;
    const std::string payload = EncodeCommand(command);
    // An empty list means one publish to the room topic, which every workstation subscribes to.
    if (workstations.empty()) {
        if (!session_.Publish(topics_.CommandToRoom(account_), payload)) {
            return std::nullopt;
        }
        return command;
    }
    for (const std::string& workstation : workstations) {
        // Stops at the first publish that fails; workstations earlier in the list have already
        // been sent the command, yet the caller gets nothing back.
        if (!session_.Publish(topics_.CommandTo(account_, workstation), payload)) {
            return std::nullopt;
        }
    }
    return command;
}

void InvigilatorLink::OnMessage(const QString& topic, const QByteArray& payload) {
    const auto parsed = topics_.Parse(topic.toStdString());
    if (!parsed) {
        return;
    }
    const std::string bytes = payload.toStdString();
    switch (parsed->kind) {
        case RoomTopics::Parsed::Kind::Status:
            if (auto status = DecodeStatus(bytes)) {
                // Acknowledgements are handled the same way below: the name comes from the topic,
                // never from the payload.
                status->workstation = parsed->workstation;  // the topic, which the broker checked
                emit statusReceived(*status);
            }
            break;
        case RoomTopics::Parsed::Kind::Online:
            emit presenceChanged(QString::fromStdString(parsed->workstation), DecodeOnline(bytes));
            break;
        case RoomTopics::Parsed::Kind::Event:
            if (auto ack = DecodeAck(bytes)) {
                ack->workstation = parsed->workstation;
                emit ackReceived(*ack);
            }
            break;
        // Command topics are not acted on here.
        case RoomTopics::Parsed::Kind::Command:
            break;
    }
}

}  // namespace vantrel::room
