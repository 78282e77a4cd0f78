#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <vector>

#include "room_protocol.h"

namespace vantrel::room {

// The room as a table: one row per workstation that has reported, with its clock counting down between
// reports. A workstation whose companion said goodbye or broke its connection (its will), or that has not
// reported for SilenceMs, is offline from then on until it reports again.
class RoomTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        Seat,
        Ticket,
        Name,
        State,
        Remaining,
        Answered,
        LastAnswer,
        LastCopy,
        Presence,
        Workstation,
        ColumnCount
    };
    // Sorting by this role orders numbers as numbers.
    static constexpr int SortRole = Qt::UserRole + 1;
    // Workstations report at least every 5 s; two missed reports and a little more make one silent.
    static constexpr int SilenceMs = 12000;

    explicit RoomTableModel(QObject* parent = nullptr);

    void Update(const WorkstationStatus& status);
    void SetPresence(const QString& workstation, bool online);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString WorkstationAt(int row) const;
    const WorkstationStatus* StatusOf(const QString& workstation) const;
    bool Online(const QString& workstation) const;
    int OnlineCount() const;
    // The remaining seconds now, counted down since the last report while the exam runs.
    std::int64_t RemainingNow(int row) const;

    // Chinese name of a state, as the table shows it.
    static QString StateText(WorkstationState state);
    // What the backup column shows for a workstation whose answers have not reached the room in time.
    static QString CopyLateText();

  signals:
    // A workstation reached a state it was not in before (hand-ins for the room's record).
    void stateReached(const vantrel::room::WorkstationStatus& status);

  private:
    struct Row {
        WorkstationStatus status;
        bool online = false;
        QDateTime offlineSince;
        qint64 reportedAtMs = 0;
        qint64 heardAtMs = 0;
    };

    void Tick();
    void GoOffline(int row);
    QVariant Display(const Row& row, int rowIndex, int column) const;
    QVariant SortValue(const Row& row, int rowIndex, int column) const;

    std::vector<Row> rows_;
    std::map<QString, int> rowOf_;
    QElapsedTimer clock_;
    QTimer tick_;
};

}  // namespace vantrel::room
