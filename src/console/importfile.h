#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "console/material_import.h"
#include "session/app_context.h"

namespace vantrel::console {

// The invigilator's material import: every file of the paper's materials in a list, several of which can
// be chosen and handed out to the examinee folder again, marked as at paper assembly.
class TFimportfile : public QDialog {
    Q_OBJECT
  public:
    TFimportfile(app::AppContext& context, QWidget* owner);

    // Fills the list; a failure is shown and leaves the rows listed so far.
    void FormCreate();
    void BitBtn1Click();  // "导入"
    void BitBtn2Click();  // "退出"

    QGroupBox* GroupBox1;  // "请选择文件"
    QTreeWidget* ListView1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // The rows behind ListView1's items, in list order.
    const std::vector<MaterialRow>& Rows() const { return rows_; }

  private:
    void BuildControls();

    app::AppContext& context_;
    std::vector<MaterialRow> rows_;
};

}  // namespace vantrel::console
