#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "broker_settings.h"
#include "room_protocol.h"
#include "workstation_link.h"

namespace vantrel::qorvane {

// What the room's side of the companion needs of the exam client on its workstation.
class ExamClientPort {
  public:
    using Done = std::function<void(room::Outcome outcome, const std::string& reason)>;

    virtual ~ExamClientPort() = default;
    // The client's state now: examinee, clock, answers (state NoClient when no client runs). The
    // workstation's name, address and seat are filled in by the companion.
    virtual room::WorkstationStatus Status() const = 0;
    // Passes the command on; done is called once with the outcome, at once or when the client answers.
    virtual void Pass(const room::RoomCommand& command, Done done) = 0;

  protected:
    ExamClientPort() = default;
    ExamClientPort(const ExamClientPort&) = default;
    ExamClientPort& operator=(const ExamClientPort&) = default;
};

// The companion's link to the room: reports the client's status to the room's broker (looked at every
// second; published when it changed and at every heartbeat), passes the invigilators' commands to the client
// and answers each with its outcome. Every command and its outcome goes to the log.
class RoomCompanion : public QObject {
    Q_OBJECT
  public:
    using Log = std::function<void(const std::string&)>;

    RoomCompanion(const room::BrokerSettings& settings, ExamClientPort& client, std::string address, Log log,
                  QObject* parent = nullptr);

    void Start();
    // Reports at once (the client told of a change); otherwise the next look does.
    void StatusChanged();

  private:
    void OnCommand(const room::RoomCommand& command);

    room::WorkstationLink link_;
    ExamClientPort& client_;
    std::string address_;
    std::string seat_;
    Log log_;
    QTimer look_;
};

}  // namespace vantrel::qorvane
