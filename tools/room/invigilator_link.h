#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "broker_settings.h"
#include "mqtt_room_codec.h"
#include "mqtt_session.h"
#include "room_protocol.h"

namespace vantrel::room {

// The invigilator's side of the room: every workstation's status, presence and acknowledgements, and
// commands to one, several or all workstations under the invigilator's own account.
class InvigilatorLink : public QObject {
    Q_OBJECT
  public:
    explicit InvigilatorLink(const BrokerSettings& settings, QObject* parent = nullptr);

    void Start();
    const std::string& Account() const { return account_; }
    const std::string& Room() const { return topics_.Room(); }
    bool Connected() const { return session_.Connected(); }

    // Sends the command to the listed workstations, or to every workstation of the room when the list is
    // empty; the command as sent (with its new id), or nothing when the broker is not reachable now.
    std::optional<RoomCommand> Send(CommandKind kind, std::int64_t number,
                                    const std::vector<std::string>& workstations);

  signals:
    void statusReceived(const vantrel::room::WorkstationStatus& status);
    void presenceChanged(const QString& workstation, bool online);
    void ackReceived(const vantrel::room::CommandAck& ack);
    void connectionChanged(bool connected, const QString& reason);

  private:
    void OnMessage(const QString& topic, const QByteArray& payload);

    std::string account_;
    RoomTopics topics_;
    MqttSession session_;
    unsigned sent_ = 0;
};

}  // namespace vantrel::room
