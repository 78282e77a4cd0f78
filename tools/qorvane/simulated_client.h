#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <random>

#include "room_companion.h"

namespace vantrel::qorvane {

// An exam client that is not there: an examinee who logs in, answers now and then and hands in when told,
// on a clock that counts down. It takes the room's commands as the real client would, so that a room can be
// shown and measured without workstations ("qorvane simulate").
class SimulatedClient : public QObject, public ExamClientPort {
    Q_OBJECT
  public:
    // seat: the workstation's number; it decides the examinee and whether they have logged in yet.
    SimulatedClient(int seat, unsigned seed);

    room::WorkstationStatus Status() const override;
    void Pass(const room::RoomCommand& command, Done done) override;

  private:
    std::int64_t Remaining() const;
    void SetRemaining(std::int64_t seconds);
    void LogIn(const std::string& ticket);
    void MaybeAnswer();

    room::WorkstationStatus status_;
    QElapsedTimer clock_;
    std::int64_t remainingAtStart_ = 0;
    QTimer examinee_;
    std::mt19937 random_;
};

}  // namespace vantrel::qorvane
