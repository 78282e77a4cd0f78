#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "room_protocol.h"

namespace vantrel::room {

// What happened in the room while the window watched: hand-ins, the commands sent and every answer to
// them. Saved as CSV (UTF-8 with a byte-order mark, so that spreadsheets read the Chinese right).
class RoomRecord {
  public:
    void HandedIn(const WorkstationStatus& status);
    void CommandSent(const RoomCommand& command, const QString& targets);
    void Answered(const CommandAck& ack, const QString& command);

    // Raises std::runtime_error when the file cannot be written.
    void Save(const QString& file) const;
    QString Text() const;

  private:
    struct Line {
        QDateTime at;
        QString kind;
        QString workstation;
        QString seat;
        QString ticket;
        QString name;
        QString what;
        QString outcome;
    };
    std::vector<Line> lines_;
};

}  // namespace vantrel::room
