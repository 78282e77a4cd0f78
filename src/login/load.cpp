/*
 * Runs the examinee login dialog in two stages. First, checkid takes the ticket typed twice and
 * checks that both entries match, that it is not blank, that it is not the handed-in examinee, and
 * that it is in the enrolment list when that database exists; passing unlocks the name, the
 * password and "确定". Then stulogin checks the fields, and CompleteLogin finds the paper by
 * password, writes the login record, opens the answer window, starts the clock and notifies the
 * companion client. An event filter on every line edit acts on Enter when it is released, empties
 * the clipboard before a paste into the ticket fields, and runs the check when focus arrives in
 * the name field. loginPending_ blocks closing until a login completes, and FormShow locks the
 * window on first show when the stored examinee has not handed in.
 */
#include "login/load.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "answer/exam_main.h"
#include "login/enrolment.h"
#include "login/login_record.h"
#include "login/ticket_rules.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "services/string_utils.h"
#include "session/exam_audit.h"
#include "submit/backup_lilun.h"

namespace vantrel::login {

namespace {

QFont SongFont(int pixels, bool underline = false) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

bool IsEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

Tload_form::Tload_form(app::AppContext& context, LoginHost& mainBar, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      context_(context),
      mainBar_(mainBar) {
    setWindowTitle(QStringLiteral("登录窗口"));
    setModal(false);
    setFont(SongFont(14));
    BuildControls();
    // FormCreate
    loginPending_ = true;
    idCheckPending_ = false;
}

void Tload_form::BuildControls() {
    auto makeLabel = [this](const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    };
    auto makeEdit = [this]() {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(LoginFieldMaxLength);
        edit->setFixedWidth(190);
        // The key, mouse and focus events of each edit pass through eventFilter before the edit
        // sees them.
        edit->installEventFilter(this);
        return edit;
    };
    Label1 = makeLabel(QStringLiteral("输入证号："));
    Label2 = makeLabel(QStringLiteral("确认证号："));
    Label3 = makeLabel(QStringLiteral("考生姓名："));
    Label4 = makeLabel(QStringLiteral("试卷密码："));
    Edit3 = makeEdit();
    Edit1 = makeEdit();
    Edit1->setToolTip(QStringLiteral("第 2 遍证号输完后请回车！"));
    Edit4 = makeEdit();
    Edit2 = makeEdit();
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    // The password, like "确定" below, stays disabled until checkid passes.
    Edit2->setEnabled(false);
    // Nothing may be dropped into the ticket fields either: both entries must be typed.
    Edit3->setAcceptDrops(false);
    Edit1->setAcceptDrops(false);

    auto makeButton = [this](const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setMinimumSize(std::max(80, button->sizeHint().width()), 28);
        return button;
    };
    BitBtn1 = makeButton(QStringLiteral("确定"));
    BitBtn1->setEnabled(false);
    BitBtn3 = makeButton(QStringLiteral("重输"));
    BitBtn2 = makeButton(QStringLiteral("退出"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    Label5 = new QLabel(this);
    Label5->setFont(SongFont(14, true));
    QPalette blue = Label5->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label5->setPalette(blue);
    Label5->setAlignment(Qt::AlignCenter);
    // The window's size is fixed from sizeHint at the end, so the empty status line must already
    // reserve one text line; otherwise later messages would be clipped.
    Label5->setMinimumHeight(Label5->fontMetrics().height() + 4);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(10);
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {Label1, Edit3}, {Label2, Edit1}, {Label3, Edit4}, {Label4, Edit2}};
    int row = 0;
    // Edit3 is the first ticket entry and Edit1 the confirming one; the grid rows follow this
    // order.
    for (auto [label, edit] : rows) {
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        // A screen reader names each field after its caption.
        label->setBuddy(edit);
        // chopped(1) drops the caption's trailing full-width colon, so "输入证号：" gives "输入证号".
        edit->setAccessibleName(label->text().chopped(1));
        ++row;
    }
    auto* fieldsRow = new QHBoxLayout;
    fieldsRow->addStretch();
    fieldsRow->addLayout(fields);
    fieldsRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addLayout(fieldsRow);
    layout->addWidget(Label5);
    layout->addLayout(buttons);

    setTabOrder(Edit3, Edit1);
    setTabOrder(Edit1, Edit4);
    setTabOrder(Edit4, Edit2);
    setTabOrder(Edit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn3);
    setTabOrder(BitBtn3, BitBtn2);
    Edit3->setFocus();

    setFixedSize(sizeHint());
}

void Tload_form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centering and the re-login guard run only on the first show; later shows of the same window
    // change nothing.
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

// The re-login guard.
void Tload_form::FormShow() {
    app::ExamSession& s = context_.session;
    // With no stored examinee, the window stays open for a new login.
    if (s.ExamineeId.empty()) {
        return;
    }
    // A hand-in whose answer package was never proved is not over: the window stays locked for the
    // invigilator, whose console finishes it.
    const bool handInUnfinished = app::HandInUnfinished(s);
    // A proved hand-in leaves the fields open. LoginState "2" keeps the stored record until a
    // ticket passes checkid and sets "0".
    if (HandedInExamineeStored(s) && !handInUnfinished) {
        s.LoginState = "2";
        return;
    }
    Edit3->setText(Text(s.ExamineeId));
    Edit1->setText(Text(s.ExamineeId));
    Edit4->setText(Text(s.ExamineeName));
    Edit2->setText(Text(s.PaperPwd));
    for (QWidget* control :
         {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit4),
          static_cast<QWidget*>(Edit2), static_cast<QWidget*>(BitBtn3)}) {
        // The fields and "重输" are disabled, and "确定" just below, leaving "退出" as the one button
        // not disabled here.
        control->setEnabled(false);
    }
    // "1" marks a stored examinee who has not handed in; AcceptAutomaticLogin refuses while it
    // holds.
    s.LoginState = "1";
    const std::string text =
        handInUnfinished ? "前场考生交卷未完成，请监考处理！" : "前场考生尚未交卷，请监考处理！";
    // The dialog adds the cause of an unproved package on a second line, while the status line
    // keeps the short text.
    ShowError(handInUnfinished ? text + "\n" + app::UnprovedPackageCause : text, "错误");
    Label5->setText(Text(text));
    // A non-empty PendingNotice also makes AcceptAutomaticLogin refuse; checkid clears it once a
    // new ticket passes.
    s.PendingNotice = handInUnfinished ? "当前考生交卷未完成，请处理！" : "当前考生尚未交卷，请处理！";
    BitBtn1->setEnabled(false);
}

void Tload_form::closeEvent(QCloseEvent* event) {
    if (loginPending_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tload_form::reject() {
    // Escape and the window manager's close both end here: nobody leaves the window before a login.
    if (loginPending_) {
        return;
    }
    QDialog::reject();
}

bool Tload_form::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    const bool ticketField = edit == Edit3 || edit == Edit1;
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsEnterKey(key)) {
                // Enter acts when it is released; pressed, it must not reach the dialog's buttons.
                return true;
            }
            // The filter runs before the edit handles the key, so the clipboard is already empty
            // when the paste is carried out.
            if (ticketField && key->matches(QKeySequence::Paste)) {
                QGuiApplication::clipboard()->clear();
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat releases are skipped, so holding Enter does not run the step again and
            // again.
            if (key->isAutoRepeat()) {
                break;
            }
            // Any real key release in the confirming field marks the check pending. Reaching the
            // name field by Tab or by mouse then runs checkid through Edit4Enter.
            if (edit == Edit1) {
                idCheckPending_ = true;
            }
            if (IsEnterKey(key)) {
                EnterReleased(edit);
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (ticketField && mouse->button() == Qt::RightButton) {
                QGuiApplication::clipboard()->clear();
            } else if (ticketField && mouse->button() == Qt::MiddleButton) {
                QGuiApplication::clipboard()->clear(QClipboard::Selection);
            }
            break;
        }
        case QEvent::ContextMenu:
            // Also the menu key: the menu's paste finds nothing.
            if (ticketField) {
                QGuiApplication::clipboard()->clear();
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Coming back from another window or a menu is not an arrival in the field.
            if (edit == Edit4 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                Edit4Enter();
            }
            break;
        }
        default:
            break;
    }
    // Only the Enter press is consumed above; every other event still reaches the edit.
    return QDialog::eventFilter(watched, event);
}

void Tload_form::EnterReleased(QLineEdit* edit) {
    if (edit == Edit3) {
        if (!Edit3->text().isEmpty()) {
            Edit1->setFocus();
        }
    } else if (edit == Edit1) {
        Edit1EnterReleased();
    } else if (edit == Edit4) {
        // Edit2 is enabled only once the ticket check has passed, so Enter in the name field
        // before that does nothing.
        if (Edit2->isEnabled()) {
            Edit2->setFocus();
        }
    } else if (edit == Edit2) {
        if (BitBtn1->isEnabled()) {
            BitBtn1->click();
        }
    }
}

void Tload_form::Edit1EnterReleased() {
    // Spaces are removed from both entries before the comparison, so "12 34" and "1234" both
    // become "1234" and match. A check started from the name field compares the texts as typed.
    Edit1->setText(Edit1->text().remove(QLatin1Char(' ')));
    Edit3->setText(Edit3->text().remove(QLatin1Char(' ')));
    checkid();
}

void Tload_form::Edit4Enter() {
    // The check itself moves the focus into the name field; that arrival is part of the same check.
    if (idCheckPending_ && !checking_) {
        checkid();
    }
}

void Tload_form::AuditRefusal(const std::string& reason) {
    app::Audit(context_.session, platform::lcLogin(), "login.refused",
               {{"ticket", Edit1->text().toStdString()}, {"reason", reason}});
}

void Tload_form::ShowError(const std::string& text, const std::string& caption) {
    context_.dialogs.Show(text, caption, platform::DialogIcon::Error, platform::DialogButtons::Ok);
}

bool Tload_form::checkid() {
    // checking_ is true for the whole check and is restored on every return or exception. Because
    // of this, the move of focus into the name field below cannot start a second check.
    QScopedValueRollback<bool> running(checking_, true);
    app::ExamSession& s = context_.session;
    // This flag stays set after a refusal, so the next arrival in the name field repeats the
    // check; only RefuseSubmittedExaminee clears it.
    idCheckPending_ = true;
    const std::string ticket = Edit1->text().toStdString();
    // A ticket of blanks only is as empty as no ticket: it would name nobody.
    if (Edit1->text() != Edit3->text() || TrimLowChars(ticket).empty()) {
        Edit3->setFocus();
        ShowError("2遍证号应一致且不能空，请重新输入！", "输入错误");
        return false;
    }
    // The entries are locked while the ticket is judged. The enrolment refusals below unlock them
    // again; the handed-in refusal does not.
    Edit3->setEnabled(false);
    Edit1->setEnabled(false);
    // Judged by what is stored, not by the state of the form: another ticket that passed and was then given
    // up with "重输" does not open the way back to a handed-in examinee's record.
    if (HandedInExamineeStored(s) && ticket == s.ExamineeId) {
        return RefuseSubmittedExaminee();
    }
    s.PendingNotice.clear();
    // "0" marks a new examinee: CompleteLogin then deletes the previous results, and
    // WriteLoginRecord clears the end time and the note.
    s.LoginState = "0";
    std::error_code ignored;
    // When there is no enrolment database, or its existence cannot be determined (exists then
    // returns false through the error code), any ticket passes this step.
    if (std::filesystem::exists(EnrolmentDbPath(s), ignored)) {
        std::string enrolledName;
        try {
            enrolledName = checkbaoming(s, ticket);
        } catch (const std::exception& e) {
            // The examinee may try again at once (the list may be back), without looking for "重输".
            Edit3->setEnabled(true);
            Edit1->setEnabled(true);
            Edit3->setFocus();
            AuditRefusal(std::string("the enrolment list cannot be read: ") + e.what());
            ShowError(std::string("报名表读取失败，请重试或请监考处理！\n") + e.what(), "错误");
            return false;
        }
        // NoEnrolmentList is not blank, so an empty list passes here; only an unknown ticket or a
        // failed lookup is refused.
        if (TrimLowChars(enrolledName).empty()) {
            Edit3->setEnabled(true);
            Edit1->setEnabled(true);
            Edit3->setFocus();
            AuditRefusal("not in the enrolment list");
            ShowError("输入的证号不在报名表中，\r\n请检查证号是否输错！", "输入错误");
            return false;
        }
        // With an empty list the examinee types the name. Otherwise the enrolled name is filled in
        // and stays read-only until "重输".
        if (enrolledName != NoEnrolmentList) {
            Edit4->setText(Text(enrolledName));
            Edit4->setReadOnly(true);
        }
    }
    Edit4->setEnabled(true);
    Edit2->setEnabled(true);
    // This focus change reaches Edit4Enter while checking_ is still set, so it runs no second
    // check.
    Edit4->setFocus();
    BitBtn1->setEnabled(true);
    BitBtn3->setEnabled(true);
    return true;
}

bool Tload_form::AcceptAutomaticLogin(const std::string& ticket) {
    app::ExamSession& s = context_.session;
    // Refused when the stored examinee is locked for the invigilator ("1"), when a notice awaits
    // the invigilator, or when the ticket is the handed-in examinee's.
    if (s.LoginState == "1" || !s.PendingNotice.empty() ||
        (HandedInExamineeStored(s) && ticket == s.ExamineeId)) {
        return false;
    }
    // As after a typed ticket check, "0" lets CompleteLogin clear the previous examinee's results.
    s.LoginState = "0";
    return true;
}

// The stored examinee has submitted and tries again: only the invigilator can let them continue.
bool Tload_form::RefuseSubmittedExaminee() {
    app::ExamSession& s = context_.session;
    s.LoginState = "2";  // a resume by the invigilator continues the stored record
    // Cleared so that a later focus in the name field does not rerun the refused check.
    idCheckPending_ = false;
    Edit4->setText(Text(s.ExamineeName));
    Edit2->setText(Text(s.PaperPwd));
    BitBtn3->setEnabled(false);
    AuditRefusal("handed in already");
    ShowError("你已交卷，请监考处理！", "错误");
    Label5->setText(QStringLiteral("已交卷，再次登录，请监考处理！"));
    s.PendingNotice = "当前考生已交卷，请处理！";
    BitBtn1->setEnabled(false);
    // Opens the invigilator console at once, as the bar's "监考" button does.
    mainBar_.ClickConsoleButton();
    return false;
}

void Tload_form::BitBtn1Click() {
    // Forbidden characters are checked at confirmation, not at the ticket check. A refusal resets
    // the whole window through BitBtn3Click.
    if (HasForbiddenTicketChar(Edit1->text().toStdString())) {
        AuditRefusal("forbidden character in the ticket");
        ShowError("证号中不能有“_*?<>\\/:\"|”符号！请重输。", "系统提示");
        BitBtn3Click();
        Edit3->setFocus();
        return;
    }
    stulogin();
}

void Tload_form::BitBtn2Click() {
    mainBar_.closeapp();
}

void Tload_form::BitBtn3Click() {
    // Returns the window to the ticket stage: the enrolled name becomes editable again, and the
    // password and "确定" stay locked until checkid passes. LoginState is left as it is.
    Edit4->setReadOnly(false);
    Edit3->setEnabled(true);
    Edit1->setEnabled(true);
    Edit2->setEnabled(false);
    Edit3->clear();
    Edit1->clear();
    Edit4->clear();
    Edit2->clear();
    BitBtn1->setEnabled(false);
    Edit3->setFocus();
}

void Tload_form::stulogin() {
    if (Edit4->text().isEmpty()) {
        Edit4->setFocus();
        ShowError("请输入姓名", "系统提示");
        return;
    }
    if (Edit2->text().isEmpty()) {
        Edit4->setFocus();
        ShowError("请输入试卷密码", "输入错误");
        return;
    }
    try {
        // An exception thrown before loginPending_ is cleared leaves it set, so the window stays
        // open.
        CompleteLogin();
    } catch (const std::exception& e) {
        // The login did not complete; the window stays and "重输" starts again.
        ShowError(e.what(), "错误");
    }
}

// Finds the paper, records the examinee, opens the answer window and starts the clock.
void Tload_form::CompleteLogin() {
    app::ExamSession& s = context_.session;
    // Only a new examinee ("0") clears the tables; under "2" the stored record stays for the
    // invigilator's resume.
    if (s.LoginState == "0") {
        DiscardPreviousExaminee(context_.sessionDb);
    }
    const std::optional<PaperChoice> paper = FindPaperByPassword(s, Edit2->text().toStdString());
    if (!paper) {
        Edit4->setFocus();
        AuditRefusal("wrong paper password");
        ShowError("试卷密码错误！", "输入错误");
        // The name stays; only the password must be typed again.
        Edit2->clear();
        return;
    }
    WriteLoginRecord(s, context_.sessionDb,
                     {Edit1->text().toStdString(), Edit4->text().toStdString(), Edit2->text().toStdString()},
                     *paper);
    app::Audit(s, platform::lcLogin(), "login.accepted",
               {{"ticket", s.ExamineeId},
                {"name", s.ExamineeName},
                {"paper", std::to_string(s.ExamNo)},
                {"remaining", std::to_string(s.ExamUseTime)}});

    auto* examWindow = new answer::Texam_form(context_, mainBar_);
    mainBar_.SetAnswerWindow(examWindow);
    if (!s.ExamName.empty()) {
        examWindow->setWindowTitle(Text(s.ExamName));
    }
    examWindow->show();

    // StartTick is kept in whole seconds, so 123456789 ms gives 123456. Together with
    // ClockCheckpoint, which holds the remaining seconds just written, it forms the base that
    // EnterExamState needs.
    s.StartTick = static_cast<std::int64_t>(context_.clock.TickCountMs() / 1000);
    s.ClockCheckpoint = s.ExamUseTime;
    mainBar_.SetIdentityText("证号：" + s.ExamineeId + "\u3000姓名：" + s.ExamineeName);
    mainBar_.EnterExamState();

    // A zero handle means no companion client is known. Otherwise the client is sent the bar's
    // handle with the code 2.
    if (s.ClientWindow != 0) {
        context_.messenger.PostMessage(s.ClientWindow, platform::ClientMessage, mainBar_.BarHandle(), 2);
    }
    // Cleared before close() so that closeEvent lets the window go. It is also cleared before the
    // backup, whose failure is swallowed.
    loginPending_ = false;
    try {
        submit::backupLilun(context_);
    } catch (...) {
        // The backup is repeated as answers change; a failure now does not stop the exam.
    }
    close();
}

}  // namespace vantrel::login
