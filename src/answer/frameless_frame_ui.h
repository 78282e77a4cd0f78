#pragma once

#include <QObject>
#include <QSizeGrip>
#include <QWidget>

namespace vantrel::answer {

// Gives a window without title bar and border what the examinee needs of a frame: a thin edge line that
// sets it off from what lies below, edges and a corner grip that resize it, and handles (a tool strip)
// that move it when dragged. The window manager does the resizing and moving; where it cannot, the
// window simply stays as it is.
class FramelessFrame : public QObject {
    Q_OBJECT
  public:
    FramelessFrame(QWidget* window, std::initializer_list<QWidget*> dragHandles);

    // How many pixels along each edge grab it for resizing.
    static constexpr int EdgePixels = 5;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Qt::Edges EdgesAt(const QPoint& position) const;

    QWidget* window_;
    QSizeGrip* grip_;
};

}  // namespace vantrel::answer
