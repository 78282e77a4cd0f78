/*
 * Asks for confirmation, then tracks the answers. Send disables itself and emits sendRequested.
 * The owner then calls Sent with the command's id, or NotSent with a reason. Answer counts each
 * matching acknowledgement once per workstation and keeps the progress line current. The dialog
 * deletes itself when closed.
 */
#include "command_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "outcome_text.h"

namespace vantrel::room {

CommandDialog::CommandDialog(const QString& command, int workstations, QWidget* parent)
    : QDialog(parent), expected_(workstations) {
    setWindowTitle(QStringLiteral("发送指令"));
    // The dialog frees itself on close, so its owner must not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    Question =
        new QLabel(QStringLiteral("将“%1”发送给 %2 台工作站吗？").arg(command).arg(workstations), this);
    Question->setAccessibleName(QStringLiteral("确认内容"));
    Progress = new QLabel(this);
    Progress->setAccessibleName(QStringLiteral("回执进度"));
    Answers = new QListWidget(this);
    Answers->setAccessibleName(QStringLiteral("工作站回执"));
    SendButton = new QPushButton(QStringLiteral("发送"), this);
    SendButton->setAccessibleName(QStringLiteral("发送"));
    SendButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("取消"), this);
    CloseButton->setAccessibleName(QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Question);
    layout->addWidget(Progress);
    layout->addWidget(Answers);
    layout->addLayout(buttons);
    resize(460, 320);
    // Keeping the button disabled stops a second sendRequested until NotSent enables it again.
    connect(SendButton, &QPushButton::clicked, this, [this] {
        SendButton->setEnabled(false);
        emit sendRequested();
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
}

// Storing the id is what lets Answer start accepting acknowledgements.
void CommandDialog::Sent(const std::string& id) {
    id_ = id;
    CloseButton->setText(QStringLiteral("关闭"));
    CloseButton->setAccessibleName(QStringLiteral("关闭"));
    ShowProgress();
}

void CommandDialog::NotSent(const QString& why) {
    Progress->setText(QStringLiteral("指令没有发出：") + why);
    SendButton->setEnabled(true);
}

void CommandDialog::Answer(const CommandAck& ack, const QString& label) {
    // Ignores acknowledgements that come before Sent (empty id), belong to another command, or
    // repeat a workstation already answered, because the set insert fails. A repeated
    // acknowledgement is therefore never counted twice.
    if (id_.empty() || ack.commandId != id_ || !answered_.insert(ack.workstation).second) {
        return;
    }
    // Only Applied adds to applied_; refused and no-client answers are listed but not counted as
    // executed.
    applied_ += ack.outcome == Outcome::Applied ? 1 : 0;
    Answers->addItem(label + QStringLiteral("：") + OutcomeText(ack));
    ShowProgress();
}

// With 40 workstations expected, 12 answered and 10 applied, this reads 12 / 40 with 10 executed.
void CommandDialog::ShowProgress() {
    Progress->setText(QStringLiteral("已发出。回执 %1 / %2 台，其中已执行 %3 台。")
                          .arg(answered_.size())
                          .arg(expected_)
                          .arg(applied_));
}

}  // namespace vantrel::room
