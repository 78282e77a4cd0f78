#pragma once

#include <QListWidget>

namespace vantrel::answer {

// The question list of the answer window: one item per question of the chosen group, captioned
// "[position marks]" and laid out left to right in rows. Each item knows its question's Q_no and fiid.
// An item marked "?" has a yellow background and one marked "√" blue text; the selection stays visible
// when the list has no focus.
class QuestionList : public QListWidget {
    Q_OBJECT
  public:
    explicit QuestionList(QWidget* parent);

    void AddQuestion(const QString& caption, int qno, int fiid);
    // Sets an item's caption and the colours its marks call for.
    void SetCaption(int row, const QString& caption);
    // The row of the first item of question qno; -1 when the list does not hold it.
    int RowOfQuestion(int qno) const;

    static int QuestionOf(const QListWidgetItem* item);
    static int FiidOf(const QListWidgetItem* item);
};

}  // namespace vantrel::answer
