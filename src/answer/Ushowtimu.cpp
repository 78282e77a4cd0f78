#include "answer/Ushowtimu.h"

#include <QShowEvent>

namespace vantrel::answer {

TFUshowtimu::TFUshowtimu(app::AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), context_(context) {
    setWindowTitle(QStringLiteral("操作题"));
    resize(694, 202);
}

void TFUshowtimu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        context_.session.AnswerWindowActive = false;
    }
}

}  // namespace vantrel::answer
