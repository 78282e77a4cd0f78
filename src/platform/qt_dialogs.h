#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace vantrel::platform {

// Message boxes as application-modal QMessageBox windows, and Qt's folder and file choosers. The exam windows
// stay on top of everything, so every box is raised above them too. The texts are shown as plain text, never
// as markup. Needs a QApplication.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    // The window the boxes are centred on; nullptr centres them on the screen.
    void SetParent(QWidget* parent) { parent_ = parent; }

    DialogResult Show(const std::string& text, const std::string& caption, DialogIcon icon,
                      DialogButtons buttons) override;
    std::optional<std::string> BrowseFolder(const std::string& caption, const std::string& start) override;
    std::optional<std::string> ChooseFileToOpen(const std::string& title, const std::string& filter) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace vantrel::platform
