#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "login/login_host.h"
#include "session/app_context.h"
#include "session/hand_in_record.h"

namespace vantrel::login {

// The stored examinee has handed in (a ticket and a state other than "not started" or "in progress").
using app::HandedInExamineeStored;

// The login window: the ticket number twice, the name and the paper password. It checks the ticket
// against the room's enrolment list and the password against the paper bank, records the examinee in the
// session row, opens the answer window and starts the clock. When the stored examinee has not submitted
// it locks itself for the invigilator; a submitted examinee cannot log in again without the invigilator.
class Tload_form : public QDialog {
    Q_OBJECT
  public:
    // The window stays on top of owner, the main bar.
    Tload_form(app::AppContext& context, LoginHost& mainBar, QWidget* owner);

    // The ticket check: true when the name and password stage has been opened.
    bool checkid();
    // Completes the login with what the window holds; the console's "续考" calls it too.
    void stulogin();
    // Whether the companion client's automatic login of ticket may go ahead: never over a stored examinee
    // who has not handed in (the invigilator decides there), never as the handed-in examinee again. Another
    // ticket after a handed-in examinee starts afresh, as a typed one does after the ticket check.
    bool AcceptAutomaticLogin(const std::string& ticket);

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

    // While set, the window refuses to close.
    bool LoginPending() const { return loginPending_; }
    // While set, focus arriving in the name field runs the ticket check.
    bool IdCheckPending() const { return idCheckPending_; }

    QLabel* Label1;  // "输入证号："
    QLabel* Label2;  // "确认证号："
    QLabel* Label3;  // "考生姓名："
    QLabel* Label4;  // "试卷密码："
    QLineEdit* Edit3;
    QLineEdit* Edit1;
    QLineEdit* Edit4;
    QLineEdit* Edit2;
    QPushButton* BitBtn1;  // "确定"
    QPushButton* BitBtn3;  // "重输"
    QPushButton* BitBtn2;  // "退出"
    QLabel* Label5;        // status line

  public slots:
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void FormShow();
    void EnterReleased(QLineEdit* edit);
    void Edit1EnterReleased();
    void Edit4Enter();
    void ShowError(const std::string& text, const std::string& caption);
    // Records in the audit trail that the ticket typed was refused, and why.
    void AuditRefusal(const std::string& reason);
    bool RefuseSubmittedExaminee();
    void CompleteLogin();

    app::AppContext& context_;
    LoginHost& mainBar_;
    bool loginPending_ = false;
    bool idCheckPending_ = false;
    bool shownOnce_ = false;
    bool checking_ = false;
};

}  // namespace vantrel::login
