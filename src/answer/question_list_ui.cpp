/*
 * Sets up a wrapping, left-to-right list of equal-sized question items. Each item carries its Q_no
 * and fiid in item data roles, and is recoloured from its caption whenever it is added or
 * recaptioned. Looking up a question scans the rows in order.
 */
#include "answer/question_list_ui.h"

#include "answer/answer_controls_ui.h"

namespace vantrel::answer {

namespace {

// QuestionOf and FiidOf read both roles back; an item without a value reads as 0.
constexpr int QnoRole = Qt::UserRole;
constexpr int FiidRole = Qt::UserRole + 1;
// Room for the widest caption of a long paper, "[100√?]", in the list's font.
const QSize ItemSize(60, 18);

void PaintItem(QListWidgetItem* item) {
    const QString caption = item->text();
    // The colours come from the caption text alone. A caption without marks sets an empty
    // QVariant, which clears any earlier colour.
    item->setData(Qt::BackgroundRole,
                  caption.contains(QLatin1Char('?')) ? QVariant(QBrush(Qt::yellow)) : QVariant());
    item->setData(Qt::ForegroundRole,
                  caption.contains(QStringLiteral("√")) ? QVariant(QBrush(Qt::blue)) : QVariant());
}

}  // namespace

QuestionList::QuestionList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // The grid and each item's size hint both use ItemSize, so every cell has the same size and
    // rows wrap evenly.
    setGridSize(ItemSize);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setFont(SongFont(12));
    // The examinee sees which question is shown also while answering it in another control.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
}

void QuestionList::AddQuestion(const QString& caption, int qno, int fiid) {
    auto* item = new QListWidgetItem(caption, this);
    item->setData(QnoRole, qno);
    item->setData(FiidRole, fiid);
    item->setSizeHint(ItemSize);
    PaintItem(item);
}

void QuestionList::SetCaption(int row, const QString& caption) {
    QListWidgetItem* it = item(row);
    if (it != nullptr) {
        it->setText(caption);
        PaintItem(it);
    }
}

int QuestionList::RowOfQuestion(int qno) const {
    // A linear scan, so if two items share a qno the lower row wins.
    for (int row = 0; row < count(); ++row) {
        if (QuestionOf(item(row)) == qno) {
            return row;
        }
    }
    return -1;
}

int QuestionList::QuestionOf(const QListWidgetItem* item) {
    return item->data(QnoRole).toInt();
}

int QuestionList::FiidOf(const QListWidgetItem* item) {
    return item->data(FiidRole).toInt();
}

}  // namespace vantrel::answer
