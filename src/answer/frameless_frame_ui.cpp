/*
 * Turns a frameless window into one the examinee can resize and move, by filtering events on the
 * window and its drag handles. Resize events on the window keep the size grip in the bottom-right
 * corner, and paint events draw the edge line. A mouse press within EdgePixels of an edge starts a
 * system resize through EdgesAt. A press elsewhere on a handle starts a system move. Mouse moves
 * over the window, with no button held, set the matching resize cursor.
 */
#include "answer/frameless_frame_ui.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vantrel::answer {

FramelessFrame::FramelessFrame(QWidget* window, std::initializer_list<QWidget*> dragHandles)
    : QObject(window), window_(window), grip_(new QSizeGrip(window)) {
    // Without tracking, the window gets move events only while a button is held, and the cursor
    // would not change on hover.
    window_->setMouseTracking(true);
    window_->installEventFilter(this);
    for (QWidget* handle : dragHandles) {
        handle->installEventFilter(this);
    }
}

// Positions are in window coordinates. On a window narrower than two edge bands, a point can get
// both the left and the right edge.
Qt::Edges FramelessFrame::EdgesAt(const QPoint& position) const {
    Qt::Edges edges;
    if (position.x() < EdgePixels) {
        edges |= Qt::LeftEdge;
    }
    if (position.x() >= window_->width() - EdgePixels) {
        edges |= Qt::RightEdge;
    }
    if (position.y() < EdgePixels) {
        edges |= Qt::TopEdge;
    }
    if (position.y() >= window_->height() - EdgePixels) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

bool FramelessFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The grip is placed one pixel inside the corner so the edge line drawn on paint stays
    // visible. Raising keeps it above children added later.
    if (watched == window_ && event->type() == QEvent::Resize) {
        const QSize size = grip_->sizeHint();
        grip_->setGeometry(window_->width() - size.width() - 1, window_->height() - size.height() - 1,
                           size.width(), size.height());
        grip_->raise();
        return false;
    }
    if (watched == window_ && event->type() == QEvent::Paint) {
        // Drawn over the background before the window's own painting; children cover their own areas.
        QPainter painter(window_);
        painter.setPen(QColor(96, 96, 96));
        painter.drawRect(window_->rect().adjusted(0, 0, -1, -1));
        return false;
    }
    // Events on handles are filtered too, so the same edge test also covers presses that land on a
    // handle near the window border.
    if (widget == nullptr ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Handle coordinates are mapped into the window, so EdgesAt sees where the press lies in the
    // window, not in the handle.
    const QPoint inWindow = widget->mapTo(window_, mouse->position().toPoint());
    const Qt::Edges edges = EdgesAt(inWindow);

    if (event->type() == QEvent::MouseMove) {
        // Only the window's own hover sets the cursor. Over a child, the event arrives at the
        // child, which is not watched unless it is a handle.
        if (watched == window_ && mouse->buttons() == Qt::NoButton) {
            const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
            const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
            // Top-left and bottom-right corners use the falling diagonal cursor; the other two
            // corners use the rising one.
            const bool falling = (edges & Qt::LeftEdge && edges & Qt::TopEdge) ||
                                 (edges & Qt::RightEdge && edges & Qt::BottomEdge);
            window_->setCursor(horizontal && vertical ? (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
                               : horizontal           ? Qt::SizeHorCursor
                               : vertical             ? Qt::SizeVerCursor
                                                      : Qt::ArrowCursor);
        }
        return false;
    }
    // A window without a native handle, for example one not yet shown, can be neither resized nor
    // moved, so the press goes on as usual.
    if (mouse->button() != Qt::LeftButton || window_->windowHandle() == nullptr) {
        return false;
    }
    if (edges != Qt::Edges()) {
        // The result consumes the press only when the window manager took over the resize;
        // otherwise the press is passed on.
        return window_->windowHandle()->startSystemResize(edges);
    }
    // A press inside the window itself, away from the edges, is left to the window's children and
    // does not move it.
    if (watched != window_) {
        return window_->windowHandle()->startSystemMove();
    }
    return false;
}

}  // namespace vantrel::answer
