/*
 * Holds one row per reporting workstation and serves it to Qt views. Rows are only ever appended:
 * Update adds a row the first time a name is seen and records its index in rowOf_, so a row's
 * index never changes afterwards. Presence comes from two sources: SetPresence calls, and the
 * one-second Tick that marks silent rows offline; both go offline through GoOffline. Staleness and
 * the countdown use the monotonic clock_, while offlineSince is wall-clock time because it is
 * shown to the invigilator. data answers the display, sort and colour roles from the same Row.
 */
#include "room_table_model.h"

#include <QBrush>
#include <QColor>

namespace vantrel::room {

namespace {

// Formats signed seconds as hours:mm:ss, and hours do not wrap. For example, -3725 gives
// "-1:02:05" and 90000 gives "25:00:00".
QString Clock(std::int64_t seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    const std::int64_t s = seconds < 0 ? -seconds : seconds;
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(s / 3600)
                      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Local time of day for a Unix timestamp in seconds; the date is dropped.
QString TimeOfDay(std::int64_t secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString("HH:mm:ss");
}

QColor StateColour(WorkstationState state) {
    switch (state) {
        case WorkstationState::InExam:
            return QColor(0xd8, 0xf0, 0xd8);
        case WorkstationState::HandingIn:
            return QColor(0xff, 0xf0, 0xb0);
        case WorkstationState::HandedIn:
            return QColor(0xc8, 0xdc, 0xf8);
        case WorkstationState::Ended:
            return QColor(0xe0, 0xe0, 0xe0);
        case WorkstationState::WaitingForLogin:
            return QColor(0xf4, 0xf4, 0xf4);
        case WorkstationState::NoClient:
            return QColor(0xff, 0xd8, 0xb0);
    }
    return {};
}

}  // namespace

// clock_ starts here, so every millisecond stamp in a row is measured from construction. The timer
// fires every second to check for silence and to refresh the countdown.
RoomTableModel::RoomTableModel(QObject* parent) : QAbstractTableModel(parent) {
    clock_.start();
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &RoomTableModel::Tick);
    tick_.start();
}

QString RoomTableModel::CopyLateText() {
    return QStringLiteral("备份延迟");
}

QString RoomTableModel::StateText(WorkstationState state) {
    switch (state) {
        case WorkstationState::NoClient:
            return QStringLiteral("客户端未运行");
        case WorkstationState::WaitingForLogin:
            return QStringLiteral("等待登录");
        case WorkstationState::InExam:
            return QStringLiteral("考试中");
        case WorkstationState::HandingIn:
            return QStringLiteral("正在交卷");
        case WorkstationState::HandedIn:
            return QStringLiteral("已交卷");
        case WorkstationState::Ended:
            return QStringLiteral("已结束");
    }
    return {};
}

// A new name appends a row and always emits stateReached, even when its first state is
// WaitingForLogin. A known name overwrites the whole status, clears any offline mark, and emits
// stateReached only when the state differs from the previous report.
void RoomTableModel::Update(const WorkstationStatus& status) {
    const QString name = QString::fromStdString(status.workstation);
    const qint64 now = clock_.elapsed();
    auto it = rowOf_.find(name);
    if (it == rowOf_.end()) {
        const int row = static_cast<int>(rows_.size());
        beginInsertRows({}, row, row);
        rows_.push_back({status, true, {}, now, now});
        it = rowOf_.emplace(name, row).first;
        endInsertRows();
        emit stateReached(status);
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(it->second)];
    const bool newState = row.status.state != status.state;
    row.status = status;
    row.online = true;
    row.offlineSince = {};
    // Both stamps restart here: reportedAtMs anchors the countdown in RemainingNow, and heardAtMs
    // anchors the silence check in Tick.
    row.reportedAtMs = now;
    row.heardAtMs = now;
    emit dataChanged(index(it->second, 0), index(it->second, ColumnCount - 1));
    if (newState) {
        emit stateReached(status);
    }
}

void RoomTableModel::SetPresence(const QString& workstation, bool online) {
    const auto it = rowOf_.find(workstation);
    if (it == rowOf_.end()) {
        return;  // its status follows
    }
    Row& row = rows_[static_cast<std::size_t>(it->second)];
    // Going offline goes through GoOffline, which ignores a row that is already offline, so
    // offlineSince keeps the first moment. Coming back online refreshes only heardAtMs, so the
    // countdown still runs from the last status report.
    if (!online) {
        GoOffline(it->second);
    } else if (!row.online) {
        row.online = true;
        row.offlineSince = {};
        row.heardAtMs = clock_.elapsed();
        emit dataChanged(index(it->second, 0), index(it->second, ColumnCount - 1));
    }
}

void RoomTableModel::GoOffline(int row) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (!r.online) {
        return;
    }
    r.online = false;
    r.offlineSince = QDateTime::currentDateTime();
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Example: a row last heard at 30000 ms is marked offline at the first tick after 42000 ms. The
// whole Remaining column is then reported as changed on every tick, so views redraw the local
// countdown.
void RoomTableModel::Tick() {
    const qint64 now = clock_.elapsed();
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (rows_[static_cast<std::size_t>(i)].online &&
            now - rows_[static_cast<std::size_t>(i)].heardAtMs > SilenceMs) {
            GoOffline(i);
        }
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0, Remaining), index(static_cast<int>(rows_.size()) - 1, Remaining));
    }
}

// Only an online row in InExam counts down, by whole seconds since its last report. For example,
// 600 reported 2500 ms ago gives 598. Other states and offline rows keep the reported value. The
// result can go below zero, and Clock then prints a minus sign.
std::int64_t RoomTableModel::RemainingNow(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.status.state != WorkstationState::InExam || !r.online) {
        return r.status.remainingSeconds;
    }
    return r.status.remainingSeconds - (clock_.elapsed() - r.reportedAtMs) / 1000;
}

int RoomTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RoomTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// rowIndex is passed along only so that RemainingNow can find the row again by its index.
QVariant RoomTableModel::Display(const Row& row, int rowIndex, int column) const {
    const WorkstationStatus& s = row.status;
    switch (column) {
        case Seat:
            return QString::fromStdString(s.seat);
        case Ticket:
            return QString::fromStdString(s.ticket);
        case Name:
            return QString::fromStdString(s.examinee);
        case State:
            return StateText(s.state);
        // HandingIn shows a clock too, but RemainingNow holds it at the reported value.
        case Remaining:
            return s.state == WorkstationState::InExam || s.state == WorkstationState::HandingIn
                       ? Clock(RemainingNow(rowIndex))
                       : QString();
        case Answered:
            // A total of zero or less leaves the cell empty instead of showing 0/0.
            return s.total > 0 ? QStringLiteral("%1/%2").arg(s.answered).arg(s.total) : QString();
        case LastAnswer:
            // A timestamp of zero or less shows an empty cell.
            return s.lastAnswerAt > 0 ? TimeOfDay(s.lastAnswerAt) : QString();
        case LastCopy:
            if (s.copyLate) {
                return s.lastCopyAt > 0
                           ? CopyLateText() + QStringLiteral("（%1）").arg(TimeOfDay(s.lastCopyAt))
                           : CopyLateText();
            }
            return s.lastCopyAt > 0 ? TimeOfDay(s.lastCopyAt) : QString();
        case Presence:
            return row.online ? QStringLiteral("在线")
                              : QStringLiteral("离线（%1起）").arg(row.offlineSince.toString("HH:mm:ss"));
        case Workstation:
            return QString::fromStdString(s.workstation) +
                   (s.address.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(s.address));
        default:
            return {};
    }
}

// Seats that parse as integers sort as numbers, so seat 10 comes after seat 9; a seat that does
// not parse sorts by its text. Columns with no case here fall back to their display text.
QVariant RoomTableModel::SortValue(const Row& row, int rowIndex, int column) const {
    bool isNumber = false;
    switch (column) {
        case Seat: {
            const qlonglong seat = QString::fromStdString(row.status.seat).toLongLong(&isNumber);
            return isNumber ? QVariant(seat) : QVariant(QString::fromStdString(row.status.seat));
        }
        case State:
            return static_cast<int>(row.status.state);
        case Remaining:
            return static_cast<qlonglong>(RemainingNow(rowIndex));
        case Answered:
            return row.status.answered;
        case LastAnswer:
            return static_cast<qlonglong>(row.status.lastAnswerAt);
        case LastCopy:
            // Late copies first when sorted ascending.
            return row.status.copyLate ? -1 : static_cast<qlonglong>(row.status.lastCopyAt);
        case Presence:
            return row.online ? 1 : 0;
        default:
            return Display(row, rowIndex, column);
    }
}

// Background colours take precedence in this order. An offline row is tinted across every cell.
// Otherwise a late backup tints only its own cell, and only the State cell gets a state colour.
QVariant RoomTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return Display(row, index.row(), index.column());
        case SortRole:
            return SortValue(row, index.row(), index.column());
        case Qt::BackgroundRole:
            if (!row.online) {
                return QBrush(QColor(0xf8, 0xd0, 0xd0));
            }
            if (index.column() == LastCopy && row.status.copyLate) {
                return QBrush(QColor(0xff, 0xd8, 0xb0));
            }
            return index.column() == State ? QVariant(QBrush(StateColour(row.status.state))) : QVariant();
        case Qt::ForegroundRole:
            return !row.online ? QVariant(QBrush(QColor(0x90, 0x10, 0x10))) : QVariant();
        default:
            return {};
    }
}

QVariant RoomTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Titles are indexed directly by section, so they must follow the Column enum in order and in
    // count.
    static const char* const kTitles[ColumnCount] = {"座位",     "准考证号",    "姓名",         "状态",
                                                     "剩余时间", "已答/总题数", "最后保存答案", "答案备份",
                                                     "在线",     "工作站"};
    return QString::fromUtf8(kTitles[section]);
}

// row is a row of this model, not of the proxy; the window maps proxy indexes to it first.
QString RoomTableModel::WorkstationAt(int row) const {
    return QString::fromStdString(rows_[static_cast<std::size_t>(row)].status.workstation);
}

// The pointer stays valid only until the next row is appended, because rows_ is a vector and may
// reallocate.
const WorkstationStatus* RoomTableModel::StatusOf(const QString& workstation) const {
    const auto it = rowOf_.find(workstation);
    return it == rowOf_.end() ? nullptr : &rows_[static_cast<std::size_t>(it->second)].status;
}

bool RoomTableModel::Online(const QString& workstation) const {
    const auto it = rowOf_.find(workstation);
    return it != rowOf_.end() && rows_[static_cast<std::size_t>(it->second)].online;
}

int RoomTableModel::OnlineCount() const {
    int count = 0;
    for (const Row& row : rows_) {
        count += row.online ? 1 : 0;
    }
    return count;
}

}  // namespace vantrel::room
