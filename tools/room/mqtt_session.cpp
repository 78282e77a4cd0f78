/*
 * Drives one libmosquitto client from the Qt event loop, without a thread of its own: socket
 * notifiers and a one-second housekeeping timer call Service, which runs the library's loop
 * without blocking, and the library's callbacks fire inside that call. Subscriptions are
 * remembered and replayed on every connection, publishing is refused while disconnected, and lost
 * or refused connections are retried after a pause that doubles from one second up to thirty.
 * Subscribe may come before Start; Publish needs a live connection.
 */
#include "mqtt_session.h"

#include <mosquitto.h>

#include <mutex>
#include <stdexcept>

namespace vantrel::room {

namespace {

constexpr int kFirstPauseMs = 1000;
constexpr int kLongestPauseMs = 30000;
constexpr int kHousekeepingMs = 1000;

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString ConnackText(int rc) {
    return QString::fromUtf8(mosquitto_connack_string(rc));
}

}  // namespace

MqttSession::MqttSession(BrokerSettings settings, std::string clientId, std::optional<Will> will,
                         QObject* parent)
    : QObject(parent), settings_(std::move(settings)), clientId_(std::move(clientId)) {
    InitLibrary();
    // A clean session, so the broker forgets subscriptions between connections; this is passed as
    // user data so the static callbacks can find the session.
    mosq_ = mosquitto_new(clientId_.c_str(), true, this);
    if (mosq_ == nullptr) {
        throw std::runtime_error("libmosquitto cannot make a client");
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttSession::OnDisconnect);
    mosquitto_message_callback_set(mosq_, &MqttSession::OnMessage);
    // The will goes out at QoS 1 when the connection dies without a goodbye.
    if (will) {
        mosquitto_will_set(mosq_, will->topic.c_str(), static_cast<int>(will->payload.size()),
                           will->payload.data(), 1, will->retain);
    }
    housekeeping_.setInterval(kHousekeepingMs);
    connect(&housekeeping_, &QTimer::timeout, this, &MqttSession::Service);
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &MqttSession::ConnectNow);
}

MqttSession::~MqttSession() {
    // The notifiers go first, while the socket they watch still belongs to a living client.
    readable_.reset();
    writable_.reset();
    mosquitto_destroy(mosq_);
}

void MqttSession::Start() {
    mosquitto_username_pw_set(mosq_, settings_.account.c_str(), settings_.password.c_str());
    if (!settings_.plain) {
        // An unusable certificate authority fails at once with an exception instead of on every
        // retry.
        const int rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("the room's certificate authority " + settings_.caFile.string() +
                                     " cannot be used: " + mosquitto_strerror(rc));
        }
        // 1 asks for the broker's certificate to be verified; TLS below 1.2 is not offered.
        mosquitto_tls_opts_set(mosq_, 1, "tlsv1.2", nullptr);
    }
    housekeeping_.start();
    ConnectNow();
}

void MqttSession::ConnectNow() {
    // The first attempt gives host, port and keepalive; later ones reuse them through
    // mosquitto_reconnect_async.
    const int rc = addressGiven_ ? mosquitto_reconnect_async(mosq_)
                                 : mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                                           KeepaliveSeconds);
    addressGiven_ = true;
    if (rc != MOSQ_ERR_SUCCESS) {
        ScheduleReconnect(QString::fromUtf8(mosquitto_strerror(rc)));
        return;
    }
    Rearm();
}

void MqttSession::ScheduleReconnect(const QString& reason) {
    // A refused connection ends twice in libmosquitto (its answer, then the lost socket): report it once.
    if (reconnect_.isActive()) {
        return;
    }
    connected_ = false;
    reconnect_.start(pauseMs_);
    // Pauses run 1, 2, 4, 8, 16, 30, 30 seconds; OnConnect sets them back to one second on
    // success.
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    emit disconnected(reason);
}

void MqttSession::Subscribe(const std::string& pattern) {
    // Kept even when already subscribed now, so that OnConnect can replay it after a reconnect.
    subscriptions_.push_back(pattern);
    if (connected_) {
        mosquitto_subscribe(mosq_, nullptr, pattern.c_str(), 1);
        Rearm();
    }
}

bool MqttSession::Publish(const std::string& topic, const std::string& payload, bool retain) {
    // Nothing is queued while disconnected; the caller sees false.
    if (!connected_) {
        return false;
    }
    const int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, retain);
    Rearm();
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttSession::Service() {
    // Without a socket there is nothing to service; the reconnect timer brings the next attempt.
    if (mosquitto_socket(mosq_) == -1) {
        return;
    }
    // A zero timeout keeps the call from ever blocking the Qt thread.
    const int rc = mosquitto_loop(mosq_, 0, 64);
    if (rc != MOSQ_ERR_SUCCESS && mosquitto_socket(mosq_) == -1 && !reconnect_.isActive()) {
        ScheduleReconnect(QString::fromUtf8(mosquitto_strerror(rc)));
    }
    Rearm();
}

// Watches the session's socket: readable always, writable only while libmosquitto has bytes to send.
void MqttSession::Rearm() {
    const int socket = mosquitto_socket(mosq_);
    if (socket != socket_) {
        if (readable_) {
            readable_->setEnabled(false);
            // deleteLater, because Rearm can run from Service inside this very notifier's
            // activated signal.
            readable_.release()->deleteLater();
        }
        if (writable_) {
            writable_->setEnabled(false);
            writable_.release()->deleteLater();
        }
        socket_ = socket;
        if (socket_ != -1) {
            readable_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
            writable_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Write);
            connect(readable_.get(), &QSocketNotifier::activated, this, &MqttSession::Service);
            connect(writable_.get(), &QSocketNotifier::activated, this, &MqttSession::Service);
        }
    }
    if (writable_) {
        // Write interest only while output is pending; an idle socket is always writable and would
        // otherwise wake Service without end.
        writable_->setEnabled(mosquitto_want_write(mosq_));
    }
}

void MqttSession::OnConnect(mosquitto*, void* self, int rc) {
    auto* session = static_cast<MqttSession*>(self);
    if (rc != 0) {
        // Refused (wrong password, not authorised): libmosquitto drops the connection; try again later.
        session->ScheduleReconnect(ConnackText(rc));
        return;
    }
    session->connected_ = true;
    session->pauseMs_ = kFirstPauseMs;
    // With a clean session the broker forgets subscriptions, so each connection subscribes again;
    // the Service call that delivered this callback re-arms the notifiers afterwards.
    for (const std::string& pattern : session->subscriptions_) {
        mosquitto_subscribe(session->mosq_, nullptr, pattern.c_str(), 1);
    }
    emit session->connected();
}

void MqttSession::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* session = static_cast<MqttSession*>(self);
    // rc 0 is a disconnect asked for by the client; the reason is then empty, yet a retry is still
    // scheduled.
    session->ScheduleReconnect(rc == 0 ? QString() : QString::fromUtf8(mosquitto_strerror(rc)));
}

void MqttSession::OnMessage(mosquitto*, void* self, const ::mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    // Topic and payload are copied into Qt types, since the library's message does not outlive the
    // callback.
    emit session->message(QString::fromUtf8(message->topic),
                          QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

}  // namespace vantrel::room
