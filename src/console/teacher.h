#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console_host.h"
#include "platform/dialogs.h"
#include "services/audit_line.h"
#include "session/app_context.h"
#include "transfer/environment_import.h"

namespace vantrel::console {

// The invigilator console: first the password group, then, after the invigilator's password, the
// management panel with the exam commands (time change, forced submission, resuming a refused login,
// quitting, exporting answer packages) and the environment commands (clearing the workstation, materials,
// moving an examinee's environment to another workstation and back, the removable-storage switch).
class Tteacher_form : public QDialog {
    Q_OBJECT
  public:
    Tteacher_form(app::AppContext& context, ConsoleHost& host, QWidget* owner = nullptr);

    // Wrong passwords still allowed before the next one closes the console.
    int PasswordTriesLeft = 2;
    // The ticket chosen in the export dialog; empty means cancelled.
    std::string ExportTicket;

    // How the ticket chooser is shown: given the tickets, it leaves the choice in ExportTicket. Tests
    // replace it; by default the modal TFexport dialog.
    std::function<void(const std::vector<std::string>& tickets)> ChooseTicket;
    // How the room's backups are offered for "从备份恢复": given one line per backup, it leaves the chosen
    // line in BackupChoice (empty: cancelled). Tests replace it; by default the ticket chooser.
    std::function<void(const std::vector<std::string>& lines)> ChooseBackup;
    std::string BackupChoice;
    // Opens the material import dialog modally; tests may replace it.
    std::function<void()> ImportMaterials;
    // Shows the current examinee's audit trail modally; tests may replace it.
    std::function<void()> ShowAuditTrail;

    void FormCreate();
    void FormShow();
    void FormClose() {}

    void BitBtn1Click();   // 确认
    void BitBtn2Click();   // 退出
    void BitBtn3Click();   // 延时
    void BitBtn4Click();   // 清空
    void BitBtn5Click();   // 素材
    void BitBtn6Click();   // 交卷
    void BitBtn7Click();   // 换机导出
    void BitBtn8Click();   // 续考
    void BitBtn9Click();   // 返回
    void BitBtn10Click();  // 结束
    void BitBtn11Click();  // 换机导入
    void BitBtn12Click();  // 导出
    void BitBtn13Click();  // 启用U盘 / 禁用U盘
    void BitBtn14Click();  // 记录
    void BitBtn15Click();  // 从备份恢复
    void mimatextKeyUp(int key);
    void Edit3KeyUp(int key);
    void Edit3Enter();

    // Environment import from a package chosen by the invigilator, after showing warning.
    void importenv(const std::string& warning);

    // Password group.
    QGroupBox* GroupBox7;
    QLabel* Label12;
    QLineEdit* mimatext;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // Management panel.
    QWidget* Panel1;
    QLabel* Label10;
    QLabel* Label7;
    QLabel* Label4;
    QGroupBox* GroupBox1;
    QLineEdit* Edit3;
    QLabel* Label8;
    QPushButton* BitBtn3;
    QPushButton* BitBtn6;
    QPushButton* BitBtn8;
    QPushButton* BitBtn10;
    QPushButton* BitBtn12;
    QGroupBox* GroupBox4;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn7;
    QPushButton* BitBtn11;
    QPushButton* BitBtn13;
    QPushButton* BitBtn14;
    QPushButton* BitBtn15;
    QPushButton* BitBtn9;
    QPlainTextEdit* Memo1;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildManagementPanel();
    void BuildEnvironmentGroup();
    void Message(const std::string& text, const std::string& caption, platform::DialogIcon icon);
    bool Ask(const std::string& text, const std::string& caption);
    void PostToClient(std::uint64_t wParam, std::int64_t lParam);
    // Records a console action in the audit trail.
    void AuditAction(const std::string& action, std::vector<AuditValue> values = {});
    // Installs an environment unpacked into the scratch folder when check says it is usable, as the import
    // does; tells the invigilator either way, records it in the audit trail as what (with where it came
    // from) and ends the program after an installation.
    void InstallUnpacked(EnvironmentCheck check, const std::string& what, const AuditValue& source,
                         const std::string& successText);
    // Closes the answer database and every view on it; false when that failed.
    bool CloseAnswerDatabase();
    // Opens it again after a command was given up, with the clock running as before.
    void ReopenAnswerDatabase(bool clockWasRunning);
    // Asks for folders until the package is copied into one (and passes check, when given) or the
    // invigilator cancels; the folder chosen, or nothing.
    std::optional<std::string> CopyPackageToChosenFolder(
        const std::filesystem::path& package, bool trimTrailingSlash,
        const std::function<void(const std::filesystem::path& copy)>& check);

    app::AppContext& context_;
    ConsoleHost& host_;
    bool shownOnce_ = false;
};

}  // namespace vantrel::console
