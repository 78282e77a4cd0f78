#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include "answer/picture_zoom.h"

namespace vantrel::answer {

// The picture window ("查看插图窗口"): a question's picture in a scrollable area above the other windows,
// without title bar or taskbar entry, shown at its natural size and zoomed in or out in steps of two.
// The answer window keeps one at a time; "关闭" or Esc puts it away.
class Thint_form : public QWidget {
    Q_OBJECT
  public:
    Thint_form(const QPixmap& picture, QWidget* owner);

    // Copies the picture and shows it at its natural size, in a window that fits it on the screen.
    void FormCreate(const QPixmap& picture);
    void BitBtn1Click();  // "放大"
    void BitBtn2Click();  // "缩小"

    int ZoomInLeft() const { return zoom_.ZoomInLeft(); }
    int ZoomOutLeft() const { return zoom_.ZoomOutLeft(); }

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;  // "关闭"
    QScrollArea* ScrollBox1;
    QLabel* Image1;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ApplyZoom();

    PictureZoom zoom_;
    QSize natural_;
};

}  // namespace vantrel::answer
