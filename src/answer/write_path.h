#pragma once

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>

namespace vantrel::answer {

// The picture window: a question's picture at its natural size, in a scrollable area, above the other
// windows. Its zoom buttons come with the picture window itself; this is its start.
class Thint_form : public QWidget {
    Q_OBJECT
  public:
    Thint_form(const QPixmap& picture, QWidget* owner);

    QScrollArea* ScrollBox1;
    QLabel* Image1;
};

}  // namespace vantrel::answer
