/*
 * Shows one examinee's audit trail file as a read-only list in a dialog. The constructor builds
 * the caption, the list and the close button, then reads the trail once with ReadAuditTrail. Rows
 * are added in reverse of the order read. A read error puts the error text into the caption and
 * leaves the list empty. ValuesText flattens an entry's name/value pairs for the third column.
 */
#include "console/audit_trail_view_ui.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>
#include <vector>

#include "services/audit_trail.h"

namespace vantrel::console {
namespace {

// Pairs become "name=value" joined by two spaces: {a,1},{b,2} gives "a=1  b=2".
QString ValuesText(const AuditEntry& entry) {
    QStringList values;
    for (const AuditValue& value : entry.values) {
        values.append(QString::fromStdString(value.name + "=" + value.value));
    }
    return values.join(QStringLiteral("  "));
}

}  // namespace

TAuditTrailView::TAuditTrailView(const std::filesystem::path& trail, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("考生操作记录"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("当前考生的操作记录（最新的在前）："), this);
    layout->addWidget(caption);

    List = new QTreeWidget(this);
    List->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("事件"), QStringLiteral("内容")});
    List->setRootIsDecorated(false);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(List);

    std::vector<AuditEntry> entries;
    try {
        // On a throw, entries stays empty, so the loop below adds no rows.
        entries = ReadAuditTrail(trail);
    } catch (const std::exception& error) {
        caption->setText(QStringLiteral("无法读取操作记录！\n") + QString::fromStdString(error.what()));
    }
    // Reverse iteration puts the last entry read at the top.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        auto* item = new QTreeWidgetItem(List);
        item->setText(0, QString::fromStdString(entry->time));
        item->setText(1, QString::fromStdString(entry->event));
        item->setText(2, ValuesText(*entry));
        // The tooltip repeats the full values text for when the column is too narrow to show it.
        item->setToolTip(2, item->text(2));
    }
    // The "当前" prefix marks the caption as untouched, so an unreadable trail keeps its error text
    // instead of getting the "no records" message.
    if (entries.empty() && caption->text().startsWith(QStringLiteral("当前"))) {
        caption->setText(QStringLiteral("当前考生尚无操作记录。"));
    }

    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(CloseButton, 0, Qt::AlignRight);
}

}  // namespace vantrel::console
