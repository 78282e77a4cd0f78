#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

namespace vantrel::console {

// The invigilator's view of the current examinee's audit trail: one row per event (time, event, values),
// newest first, read-only. What cannot be read is said in the view itself.
class TAuditTrailView : public QDialog {
    Q_OBJECT
  public:
    TAuditTrailView(const std::filesystem::path& trail, QWidget* owner = nullptr);

    QTreeWidget* List;
    QPushButton* CloseButton;
};

}  // namespace vantrel::console
