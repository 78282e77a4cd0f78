#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>

#include "command_dialog.h"
#include "invigilator_link.h"
#include "room_record.h"
#include "room_table_model.h"

namespace vantrel::room {

// The invigilator's room window: every workstation of the room at a glance, commands to the selected
// workstations or to all of them, and the room's record saved as CSV.
class RoomWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit RoomWindow(InvigilatorLink& link, QWidget* parent = nullptr);

    RoomTableModel& Model() { return model_; }
    const RoomRecord& Record() const { return record_; }
    // The open command dialog, if any.
    CommandDialog* Dialog() const { return dialog_; }
    // Selects the rows of these workstations (as a click with Ctrl would).
    void SelectWorkstations(const QStringList& workstations);

    QLabel* ConnectionLabel;
    QLabel* SummaryLabel;
    QLineEdit* FilterEdit;
    QTableView* Table;
    QComboBox* CommandCombo;
    QSpinBox* NumberSpin;
    QPushButton* SendSelectedButton;
    QPushButton* SendAllButton;
    QPushButton* SaveRecordButton;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void Ask(bool all);
    void OnAck(const CommandAck& ack);
    void ShowSummary();
    bool SaveRecordAs();
    QStringList SelectedWorkstations() const;
    CommandKind ChosenKind() const;

    InvigilatorLink& link_;
    RoomTableModel model_;
    QSortFilterProxyModel proxy_;
    RoomRecord record_;
    std::map<std::string, QString> commandTexts_;
    QPointer<CommandDialog> dialog_;
};

}  // namespace vantrel::room
