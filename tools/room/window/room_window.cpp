/*
 * Builds the invigilator's main window and wires it between the link, the table model and the room
 * record. Status and presence signals from the link feed the model directly. Acknowledgements come
 * to OnAck so they can be logged and shown in the open command dialog. Sending follows a fixed
 * path. Ask gathers the chosen command, number and targets and opens a CommandDialog. Only when
 * that dialog asks to send does the link get the command, its text get stored by id in
 * commandTexts_, and the record get an entry. Closing the window offers to save the record first.
 */
#include "room_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "outcome_text.h"

namespace vantrel::room {

namespace {

// kCommandOrder and kCommandNames run in parallel. The combo box is filled from the names, and its
// current index picks the kind at the same position, so the two must change together.
constexpr CommandKind kCommandOrder[] = {
    CommandKind::Extend,       CommandKind::Submit, CommandKind::Typing, CommandKind::StorageAllow,
    CommandKind::StorageBlock, CommandKind::Login,  CommandKind::Quit};
constexpr const char* kCommandNames[] = {"考试时间调整（分钟）", "强制交卷",     "打字时间调整（分钟）",
                                         "允许移动存储",         "禁止移动存储", "自动登录（座位号）",
                                         "结束考试客户端"};

}  // namespace

// BuildControls runs before the connections so that ConnectionLabel and SummaryLabel already exist
// when the lambdas first fire.
RoomWindow::RoomWindow(InvigilatorLink& link, QWidget* parent) : QMainWindow(parent), link_(link) {
    setWindowTitle(QStringLiteral("考场监控 - %1").arg(QString::fromStdString(link_.Room())));
    BuildControls();
    connect(&link_, &InvigilatorLink::statusReceived, &model_, &RoomTableModel::Update);
    connect(&link_, &InvigilatorLink::presenceChanged, &model_, &RoomTableModel::SetPresence);
    connect(&link_, &InvigilatorLink::ackReceived, this, &RoomWindow::OnAck);
    connect(&link_, &InvigilatorLink::connectionChanged, this, [this](bool connected, const QString& why) {
        ConnectionLabel->setText(
            connected ? QStringLiteral("已连接考场服务器（%1）").arg(QString::fromStdString(link_.Account()))
                      : QStringLiteral("未连接考场服务器：%1").arg(why));
    });
    // Only an entry into HandedIn is recorded. Because the model signals only on a first report or
    // on a change of state, each entry into that state is logged once.
    connect(&model_, &RoomTableModel::stateReached, this, [this](const WorkstationStatus& status) {
        if (status.state == WorkstationState::HandedIn) {
            record_.HandedIn(status);
        }
    });
    // Any inserted row or changed cell recomputes the summary, and that includes the model's
    // per-second countdown refresh.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &RoomWindow::ShowSummary);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &RoomWindow::ShowSummary);
}

void RoomWindow::BuildControls() {
    auto* central = new QWidget(this);
    ConnectionLabel = new QLabel(QStringLiteral("正在连接考场服务器……"), central);
    ConnectionLabel->setAccessibleName(QStringLiteral("连接状态"));
    SummaryLabel = new QLabel(central);
    SummaryLabel->setAccessibleName(QStringLiteral("考场概况"));
    FilterEdit = new QLineEdit(central);
    FilterEdit->setPlaceholderText(QStringLiteral("筛选：座位、准考证号、姓名、状态……"));
    FilterEdit->setAccessibleName(QStringLiteral("筛选"));
    FilterEdit->setClearButtonEnabled(true);

    proxy_.setSourceModel(&model_);
    proxy_.setSortRole(RoomTableModel::SortRole);
    // A key column of -1 makes the filter match text in any column. The filter reads the display
    // text, while sorting uses SortRole.
    proxy_.setFilterKeyColumn(-1);
    proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(FilterEdit, &QLineEdit::textChanged, &proxy_, &QSortFilterProxyModel::setFilterFixedString);
    Table = new QTableView(central);
    Table->setAccessibleName(QStringLiteral("工作站列表"));
    Table->setModel(&proxy_);
    Table->setSortingEnabled(true);
    // The opening sort goes through SortRole too, so seats start out in numeric order.
    Table->sortByColumn(RoomTableModel::Seat, Qt::AscendingOrder);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setColumnWidth(RoomTableModel::Presence, 170);
    Table->setColumnWidth(RoomTableModel::LastAnswer, 110);

    CommandCombo = new QComboBox(central);
    CommandCombo->setAccessibleName(QStringLiteral("指令"));
    for (const char* name : kCommandNames) {
        CommandCombo->addItem(QString::fromUtf8(name));
    }
    NumberSpin = new QSpinBox(central);
    NumberSpin->setAccessibleName(QStringLiteral("分钟数或座位号"));
    // One spin box carries both the minutes and the seat number, and its range allows negative
    // values. It is enabled only for the kinds TakesNumber accepts, and only after the combo's
    // index changes.
    NumberSpin->setRange(-999, 9999);
    NumberSpin->setValue(10);
    const auto numberNeeded = [this] { NumberSpin->setEnabled(TakesNumber(ChosenKind())); };
    connect(CommandCombo, &QComboBox::currentIndexChanged, this, numberNeeded);
    SendSelectedButton = new QPushButton(QStringLiteral("发送给选中的工作站"), central);
    SendSelectedButton->setAccessibleName(QStringLiteral("发送给选中的工作站"));
    SendAllButton = new QPushButton(QStringLiteral("发送给全部工作站"), central);
    SendAllButton->setAccessibleName(QStringLiteral("发送给全部工作站"));
    SaveRecordButton = new QPushButton(QStringLiteral("保存考场记录"), central);
    SaveRecordButton->setAccessibleName(QStringLiteral("保存考场记录"));
    connect(SendSelectedButton, &QPushButton::clicked, this, [this] { Ask(false); });
    connect(SendAllButton, &QPushButton::clicked, this, [this] { Ask(true); });
    connect(SaveRecordButton, &QPushButton::clicked, this, &RoomWindow::SaveRecordAs);

    auto* top = new QHBoxLayout;
    top->addWidget(ConnectionLabel);
    top->addStretch();
    top->addWidget(SummaryLabel);
    auto* commands = new QHBoxLayout;
    commands->addWidget(CommandCombo);
    commands->addWidget(NumberSpin);
    commands->addWidget(SendSelectedButton);
    commands->addWidget(SendAllButton);
    commands->addStretch();
    commands->addWidget(SaveRecordButton);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(FilterEdit);
    layout->addWidget(Table);
    layout->addLayout(commands);
    setCentralWidget(central);
    resize(1000, 640);
    ShowSummary();
}

CommandKind RoomWindow::ChosenKind() const {
    // currentIndex is -1 while the combo is empty; std::max then falls back to the first kind.
    return kCommandOrder[std::max(0, CommandCombo->currentIndex())];
}

// selectedRows gives proxy indexes. Each one is mapped to its source row before the model is asked
// for the name, because sorting and filtering reorder the proxy rows.
QStringList RoomWindow::SelectedWorkstations() const {
    QStringList names;
    for (const QModelIndex& index : Table->selectionModel()->selectedRows()) {
        names << model_.WorkstationAt(proxy_.mapToSource(index).row());
    }
    return names;
}

// Walks only the visible proxy rows, so workstations hidden by the filter stay unselected. Each
// match is added to the cleared selection as a whole row.
void RoomWindow::SelectWorkstations(const QStringList& workstations) {
    Table->clearSelection();
    for (int row = 0; row < proxy_.rowCount(); ++row) {
        const QModelIndex index = proxy_.index(row, 0);
        if (workstations.contains(model_.WorkstationAt(proxy_.mapToSource(index).row()))) {
            Table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

void RoomWindow::Ask(bool all) {
    // When all is set, the target list is left empty. The lambda captures targets by value, so
    // changing the selection after the dialog opens does not change what is sent.
    const QStringList targets = all ? QStringList() : SelectedWorkstations();
    if (!all && targets.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("系统提示"),
                                 QStringLiteral("请先在列表中选择工作站。"));
        return;
    }
    const CommandKind kind = ChosenKind();
    const std::int64_t number = NumberSpin->value();
    const QString text = CommandText(kind, number);
    // count is used only for the dialog's text. For all, it is every row in the model, including
    // offline rows and rows hidden by the filter.
    const int count = all ? model_.rowCount() : static_cast<int>(targets.size());
    // Only one dialog is kept. Any earlier one is closed before dialog_ is replaced, so
    // acknowledgements reach the newest dialog.
    if (dialog_) {
        dialog_->close();
    }
    dialog_ = new CommandDialog(text, count, this);
    connect(dialog_, &CommandDialog::sendRequested, this, [this, all, targets, kind, number, text] {
        std::vector<std::string> names;
        for (const QString& name : targets) {
            names.push_back(name.toStdString());
        }
        // An empty result is treated as having no connection. Nothing is then remembered or
        // recorded, and the dialog shows the reason.
        const auto command = link_.Send(kind, number, names);
        if (!command) {
            dialog_->NotSent(QStringLiteral("没有连接到考场服务器"));
            return;
        }
        // The text is stored by command id so that OnAck can recognise answers to this window's
        // commands and record them under the same wording.
        commandTexts_[command->id] = text;
        record_.CommandSent(*command, all ? QStringLiteral("全部") : targets.join(QLatin1Char(' ')));
        dialog_->Sent(command->id);
    });
    dialog_->open();
}

// Every matching ack is recorded, even when no dialog is open. The dialog is told only while it
// exists, and the seat is named when the model knows one, as in "座位 12（name）".
void RoomWindow::OnAck(const CommandAck& ack) {
    const auto it = commandTexts_.find(ack.commandId);
    if (it == commandTexts_.end()) {
        return;  // not one of this window's commands
    }
    record_.Answered(ack, it->second);
    if (dialog_) {
        const WorkstationStatus* status = model_.StatusOf(QString::fromStdString(ack.workstation));
        const QString seat =
            status && !status->seat.empty()
                ? QStringLiteral("座位 %1（%2）")
                      .arg(QString::fromStdString(status->seat), QString::fromStdString(ack.workstation))
                : QString::fromStdString(ack.workstation);
        dialog_->Answer(ack, seat);
    }
}

void RoomWindow::ShowSummary() {
    int handedIn = 0;
    int inExam = 0;
    // Walks the model rows by index. StatusOf cannot return null here, because every row's name is
    // in rowOf_.
    for (int row = 0; row < model_.rowCount(); ++row) {
        const WorkstationStatus* s = model_.StatusOf(model_.WorkstationAt(row));
        handedIn += s->state == WorkstationState::HandedIn ? 1 : 0;
        inExam += s->state == WorkstationState::InExam ? 1 : 0;
    }
    SummaryLabel->setText(QStringLiteral("工作站 %1 台，在线 %2 台，考试中 %3 人，已交卷 %4 人")
                              .arg(model_.rowCount())
                              .arg(model_.OnlineCount())
                              .arg(inExam)
                              .arg(handedIn));
}

// Returns true only when a file was chosen and written. A cancelled file dialog returns false,
// which closeEvent treats the same as a failed save.
bool RoomWindow::SaveRecordAs() {
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存考场记录"),
                                     QStringLiteral("考场记录-%1-%2.csv")
                                         .arg(QString::fromStdString(link_.Room()),
                                              QDateTime::currentDateTime().toString("yyyyMMdd-HHmm")),
                                     QStringLiteral("CSV 文件 (*.csv)"));
    if (file.isEmpty()) {
        return false;
    }
    try {
        record_.Save(file);
        return true;
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("错误"),
                              QStringLiteral("考场记录没有保存。\n") + QString::fromUtf8(error.what()));
        return false;
    }
}

void RoomWindow::closeEvent(QCloseEvent* event) {
    const auto answer =
        QMessageBox::question(this, QStringLiteral("结束考试"), QStringLiteral("关闭前保存考场记录吗？"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel keeps the window open, and so does Yes followed by a cancelled or failed save. No
    // closes the window without saving.
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveRecordAs())) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace vantrel::room
