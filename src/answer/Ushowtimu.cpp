#include "answer/Ushowtimu.h"

namespace vantrel::answer {

TFUshowtimu::TFUshowtimu(app::AppContext& /*context*/, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("操作题"));
}

}  // namespace vantrel::answer
