#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <string>
#include <vector>

namespace vantrel::console {

// The export dialog: the invigilator picks one of the ticket numbers that have packages. "确定" leaves the
// choice in ticket, "退出" empties it; closing the dialog otherwise leaves it as it was.
class TFexport : public QDialog {
    Q_OBJECT
  public:
    TFexport(const std::vector<std::string>& tickets, std::string& ticket, QWidget* owner = nullptr);

    void BitBtn1Click();
    void BitBtn2Click();

    QGroupBox* GroupBox1;
    QComboBox* ComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  private:
    std::string& ticket_;
};

}  // namespace vantrel::console
