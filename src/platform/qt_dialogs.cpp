/*
 * Implements Dialogs with Qt widgets. QtDialogs::Show turns DialogIcon and DialogButtons into a
 * QMessageBox and maps the standard button that was pressed back to a DialogResult; DismissResult
 * covers a box closed any other way. BrowseFolder and ChooseFileToOpen build a QFileDialog and
 * share RunFileDialog, which makes it application-modal, keeps it on top and uses Qt's own widget.
 * Each window is parented to parent_, a QPointer, which becomes null once that widget is
 * destroyed.
 */
#include "platform/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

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
        // None, like any value outside the listed cases, gives NoIcon.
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

// The default button is the affirmative one, Ok or Yes, so Enter confirms.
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

// "压缩文档|*.zip|所有文件|*.*" as Qt writes it: "压缩文档 (*.zip);;所有文件 (*)".
QString ToQtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Items come in label and pattern pairs, and a trailing label without a pattern is dropped.
    // ";" between patterns becomes Qt's space, and "*.*" becomes "*" so files without an extension
    // are listed too.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (pattern == QStringLiteral("*.*")) {
            pattern = QStringLiteral("*");
        }
        filters.append(parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> RunFileDialog(QFileDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // With Qt's own dialog instead of the platform's, the modality and window flag set here apply
    // to the widget Qt shows.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Cancel, or acceptance with nothing selected, gives nothing; otherwise the first selected
    // path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

DialogResult QtDialogs::Show(const std::string& text, const std::string& caption, DialogIcon icon,
                             DialogButtons buttons) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    ToQtButtons(buttons), parent_.data());
    // The caption and text are never read as rich text, so "<" and "&" show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setDefaultButton(FirstButton(buttons));
    // Any return value that is not one of the four standard buttons is answered by DismissResult.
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

std::optional<std::string> QtDialogs::BrowseFolder(const std::string& caption, const std::string& start) {
    // start is the folder the chooser opens in; ShowDirsOnly hides files.
    QFileDialog dialog(parent_.data(), QString::fromStdString(caption), QString::fromStdString(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return RunFileDialog(dialog);
}

std::optional<std::string> QtDialogs::ChooseFileToOpen(const std::string& title, const std::string& filter) {
    // No start folder is given, so Qt opens its default one.
    QFileDialog dialog(parent_.data(), QString::fromStdString(title), QString(), ToQtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return RunFileDialog(dialog);
}

}  // namespace vantrel::platform
