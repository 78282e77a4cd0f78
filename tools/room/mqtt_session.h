#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker_settings.h"

struct mosquitto;
struct mosquitto_message;

namespace vantrel::room {

// One connection to the broker through libmosquitto, driven by the Qt event loop (no thread of its own):
// TLS with the room's certificate authority (or plain TCP when the settings say so), keepalive, an optional
// last will, and reconnection with a growing pause (1 s doubling to 30 s) whenever the connection is lost
// or refused. Subscriptions are made again on every connection.
class MqttSession : public QObject {
    Q_OBJECT
  public:
    struct Will {
        std::string topic;
        std::string payload;
        bool retain = true;
    };

    static constexpr int KeepaliveSeconds = 10;

    MqttSession(BrokerSettings settings, std::string clientId, std::optional<Will> will = std::nullopt,
                QObject* parent = nullptr);
    ~MqttSession() override;
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    // Starts connecting; raises std::runtime_error for settings libmosquitto does not take (a missing CA).
    void Start();
    bool Connected() const { return connected_; }

    void Subscribe(const std::string& pattern);
    // QoS 1. False when the message could not even be queued (not connected).
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false);

  signals:
    void connected();
    // The connection ended or was refused; reason says why (in the broker's words).
    void disconnected(const QString& reason);
    void message(const QString& topic, const QByteArray& payload);

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const ::mosquitto_message* message);

    void Service();
    void Rearm();
    void ConnectNow();
    void ScheduleReconnect(const QString& reason);

    BrokerSettings settings_;
    std::string clientId_;
    mosquitto* mosq_ = nullptr;
    std::vector<std::string> subscriptions_;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    int socket_ = -1;
    QTimer housekeeping_;
    QTimer reconnect_;
    int pauseMs_ = 1000;
    bool connected_ = false;
    bool addressGiven_ = false;
};

}  // namespace vantrel::room
