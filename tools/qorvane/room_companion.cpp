/*
 * Connects this workstation to the room broker. The exam client's status, stamped with this
 * machine's address and seat, is reported when the companion starts, every second, and after each
 * command. Each command from the broker is logged and passed to the client. When the client
 * reports the outcome, it is logged and acknowledged to the broker.
 */
#include "room_companion.h"

namespace vantrel::qorvane {

namespace {

constexpr int kLookMs = 1000;

}  // namespace

RoomCompanion::RoomCompanion(const room::BrokerSettings& settings, ExamClientPort& client,
                             std::string address, Log log, QObject* parent)
    : QObject(parent),
      link_(settings),
      client_(client),
      address_(std::move(address)),
      seat_(settings.seat),
      log_(std::move(log)) {
    connect(&link_, &room::WorkstationLink::commandReceived, this, &RoomCompanion::OnCommand);
    connect(&link_, &room::WorkstationLink::connectionChanged, this,
            [this](bool connected, const QString& why) {
                log_(connected ? "room: connected to the broker"
                               : "room: not connected to the broker: " + why.toStdString());
            });
    look_.setInterval(kLookMs);
    connect(&look_, &QTimer::timeout, this, &RoomCompanion::StatusChanged);
}

void RoomCompanion::Start() {
    link_.Start();
    look_.start();
    StatusChanged();
}

void RoomCompanion::StatusChanged() {
    room::WorkstationStatus status = client_.Status();
    // The address and seat from this companion overwrite whatever the client's status carried.
    status.address = address_;
    status.seat = seat_;
    link_.Report(std::move(status));
}

void RoomCompanion::OnCommand(const room::RoomCommand& command) {
    const std::string what =
        "room: \"" + room::Describe(command) + "\" from " + command.sender + " (" + command.id + ")";
    log_(what + ": received");
    // The callback copies command and what, since it may run after OnCommand has returned.
    client_.Pass(command, [this, command, what](room::Outcome outcome, const std::string& reason) {
        log_(what + ": " + room::OutcomeWord(outcome) + (reason.empty() ? "" : " (" + reason + ")"));
        link_.Acknowledge({command.id, link_.Name(), outcome, reason});
        // The status is reported at once so the broker sees the command's effect without waiting
        // for the next timer tick.
        StatusChanged();
    });
}

}  // namespace vantrel::qorvane
