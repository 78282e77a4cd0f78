/*
 * A modal, always-on-top dialog that lets the user pick one entry from a fixed list and writes the
 * choice back into the caller's string: OK stores the combo box's current text and accepts, and
 * Exit clears the string and rejects.
 */
#include "console/UFexport.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::console {

// ticket is held by reference, so it must outlive the dialog; it is written only when a button is
// pressed.
TFexport::TFexport(const std::vector<std::string>& tickets, std::string& ticket, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      ticket_(ticket) {
    setWindowTitle(QStringLiteral("导出答卷"));
    setModal(true);
    GroupBox1 = new QGroupBox(QStringLiteral("请选择考生"), this);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(220);
    for (const std::string& item : tickets) {
        ComboBox1->addItem(QString::fromStdString(item));
    }
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(ComboBox1);

    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

void TFexport::BitBtn1Click() {
    // With an empty list this stores an empty string, the same value Exit leaves, but the dialog
    // is accepted.
    ticket_ = ComboBox1->currentText().toStdString();
    accept();
}

void TFexport::BitBtn2Click() {
    ticket_.clear();
    reject();
}

}  // namespace vantrel::console
