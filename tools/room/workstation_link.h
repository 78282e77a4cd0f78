#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

#include "broker_settings.h"
#include "mqtt_room_codec.h"
#include "mqtt_session.h"
#include "room_protocol.h"

namespace vantrel::room {

// A workstation's side of the room: reports its status (on every change and every HeartbeatSeconds, so
// that the room sees a silent workstation as gone), takes the commands for itself and for the whole room
// and answers each with an acknowledgement. Its will tells the room it is offline when the connection
// breaks without a goodbye. The workstation's name is its broker account.
class WorkstationLink : public QObject {
    Q_OBJECT
  public:
    static constexpr int HeartbeatSeconds = 5;

    explicit WorkstationLink(const BrokerSettings& settings, QObject* parent = nullptr);

    void Start();
    const std::string& Name() const { return name_; }
    bool Connected() const { return session_.Connected(); }

    // Publishes the status when it changed: anything but the remaining time, or the remaining time other
    // than by the clock's ordinary countdown (the room counts down by itself). Every heartbeat publishes the
    // latest status as it is.
    void Report(WorkstationStatus status);
    void Acknowledge(const CommandAck& ack);

  signals:
    // A command for this workstation, once per id; its sender is the account the broker let publish it.
    void commandReceived(const vantrel::room::RoomCommand& command);
    void connectionChanged(bool connected, const QString& reason);

  private:
    void OnMessage(const QString& topic, const QByteArray& payload);
    void PublishStatus();

    std::string name_;
    RoomTopics topics_;
    MqttSession session_;
    QTimer heartbeat_;
    std::optional<WorkstationStatus> status_;  // the latest
    std::optional<WorkstationStatus> published_;
    QElapsedTimer sincePublished_;
    std::deque<std::string> seenIds_;
};

}  // namespace vantrel::room
