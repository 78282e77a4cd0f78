#include "platform/qt_dialogs.h"

#include <QMessageBox>
#include <QString>

namespace vantrel::platform {
namespace {

QMessageBox::Icon ToQtIcon(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Information:
            return QMessageBox::Information;
        case DialogIcon::Warning:
            return QMessageBox::Warning;
        case DialogIcon::Error:
            return QMessageBox::Critical;
        case DialogIcon::Question:
            return QMessageBox::Question;
        case DialogIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case DialogButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case DialogButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case DialogButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton FirstButton(DialogButtons buttons) {
    return buttons == DialogButtons::Ok || buttons == DialogButtons::OkCancel ? QMessageBox::Ok
                                                                              : QMessageBox::Yes;
}

// What closing the box without a button means: Cancel where there is one, otherwise No or Ok.
DialogResult DismissResult(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::OkCancel:
        case DialogButtons::YesNoCancel:
            return DialogResult::Cancel;
        case DialogButtons::YesNo:
            return DialogResult::No;
        case DialogButtons::Ok:
            break;
    }
    return DialogResult::Ok;
}

}  // namespace

DialogResult QtDialogs::Show(const std::string& text, const std::string& caption, DialogIcon icon,
                             DialogButtons buttons) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    ToQtButtons(buttons), parent_.data());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setDefaultButton(FirstButton(buttons));
    switch (box.exec()) {
        case QMessageBox::Ok:
            return DialogResult::Ok;
        case QMessageBox::Cancel:
            return DialogResult::Cancel;
        case QMessageBox::Yes:
            return DialogResult::Yes;
        case QMessageBox::No:
            return DialogResult::No;
        default:
            return DismissResult(buttons);
    }
}

}  // namespace vantrel::platform
