#include "lockdown/UFrmshowUsbHint.h"

namespace vantrel::lockdown {

TFrmshowUsbHint::TFrmshowUsbHint(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("系统提示"));
}

}  // namespace vantrel::lockdown
