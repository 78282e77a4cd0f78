/*
 * The invigilator console dialog. The constructor builds every widget, with the management
 * controls hidden behind a password group. It stores ChooseTicket, ChooseBackup, ImportMaterials
 * and ShowAuditTrail as callable members that open the sub-dialogs, then FormCreate fills the
 * labels from the session. On first show only the password group is visible; BitBtn1Click compares
 * the password with session.EnvY and, on a match, reveals Panel1 and the environment group. Most
 * action buttons confirm through context_.dialogs, write an audit entry, and then act on the
 * session, on host_ or on the client window through PostToClient.
 */
#include "console/teacher.h"

#include "console/audit_trail_view_ui.h"
#include "console/importfile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>

#include "console/UFexport.h"
#include "lockdown/denyusb.h"
#include "paper/paper_bank.h"
#include "platform/clock.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "platform/window_message.h"
#include "session/exam_audit.h"
#include "session/exam_time_bounds.h"
#include "submit/checkresult.h"
#include "submit/local_submission.h"

namespace vantrel::console {
namespace {

using platform::DialogIcon;

// The USB button's caption also serves as its state: BitBtn13Click reads the caption to decide
// which way to switch.
const QString UsbAllowCaption = QStringLiteral("启用U盘");
const QString UsbBlockCaption = QStringLiteral("禁用U盘");

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QPushButton* Button(QWidget* parent, const QString& caption, const QString& tip, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tip);
    button->setGeometry(geometry);
    return button;
}

// Minutes typed for a time change, as seconds; nothing when the text is not an integer or the seconds
// would not fit the clock.
std::optional<std::int32_t> MinutesAsSeconds(const QString& text) {
    // "  15 " gives 900 seconds and "abc" gives nothing; the limit is 2147483647/60/2 = 17895697
    // minutes, so minutes*60 stays within half the int32 range.
    bool ok = false;
    const qlonglong minutes = text.trimmed().toLongLong(&ok);
    constexpr qlonglong limit = std::numeric_limits<std::int32_t>::max() / 60 / 2;
    if (!ok || minutes > limit || minutes < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(minutes * 60);
}

}  // namespace

Tteacher_form::Tteacher_form(app::AppContext& context, ConsoleHost& host, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      context_(context),
      host_(host) {
    setWindowTitle(QStringLiteral("本地监考管理系统"));
    setModal(true);
    BuildControls();
    // TFexport writes its choice through a reference into ExportTicket; the dialog exists only
    // while exec() runs.
    ChooseTicket = [this](const std::vector<std::string>& tickets) {
        TFexport dialog(tickets, ExportTicket, this);
        dialog.exec();
    };
    // The same dialog offers the backup lines, and its choice lands in BackupChoice.
    ChooseBackup = [this](const std::vector<std::string>& lines) {
        TFexport dialog(lines, BackupChoice, this);
        dialog.setWindowTitle(QStringLiteral("从备份恢复"));
        dialog.exec();
    };
    ImportMaterials = [this] {
        TFimportfile dialog(context_, this);
        dialog.exec();
    };
    ShowAuditTrail = [this] {
        // The trail path is taken from the session each time the view is opened, so it follows the
        // current examinee.
        TAuditTrailView view(app::AuditTrailFile(context_.session), this);
        view.exec();
    };
    // FormCreate runs after BuildControls because it writes into the labels and buttons built
    // there.
    FormCreate();
}

void Tteacher_form::BuildControls() {
    GroupBox7 = new QGroupBox(QStringLiteral("身份验证"), this);
    GroupBox7->setGeometry(8, 8, 300, 96);
    Label12 = new QLabel(QStringLiteral("请输入监考密码："), GroupBox7);
    Label12->setGeometry(16, 24, 200, 20);
    mimatext = new QLineEdit(GroupBox7);
    mimatext->setGeometry(16, 52, 150, 26);
    mimatext->setEchoMode(QLineEdit::Password);
    mimatext->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    // The filter sends this field's Enter keys to eventFilter, which calls mimatextKeyUp on
    // release.
    mimatext->installEventFilter(this);
    Label12->setBuddy(mimatext);
    mimatext->setAccessibleName(QStringLiteral("监考密码"));
    BitBtn1 = Button(GroupBox7, QStringLiteral("确认"), {}, QRect(174, 51, 56, 28));
    BitBtn2 = Button(GroupBox7, QStringLiteral("退出"), {}, QRect(236, 51, 56, 28));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    BuildManagementPanel();
    BuildEnvironmentGroup();

    Memo1 = new QPlainTextEdit(this);
    Memo1->hide();
}

void Tteacher_form::BuildManagementPanel() {
    // Panel1 holds all management controls and stays hidden until the password is accepted.
    Panel1 = new QWidget(this);
    Panel1->setGeometry(8, 8, 424, 298);
    Panel1->hide();
    Label10 = new QLabel(Panel1);
    Label10->setGeometry(8, 4, 408, 20);
    Label7 = new QLabel(Panel1);
    Label7->setGeometry(8, 26, 408, 20);
    QPalette red = Label7->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label7->setPalette(red);
    Label4 = new QLabel(Panel1);
    Label4->setGeometry(8, 48, 408, 20);

    GroupBox1 = new QGroupBox(QStringLiteral("考试管理"), Panel1);
    GroupBox1->setGeometry(0, 74, 424, 106);
    Edit3 = new QLineEdit(QStringLiteral("0"), GroupBox1);
    Edit3->setGeometry(12, 26, 64, 26);
    Edit3->installEventFilter(this);
    Label8 = new QLabel(QStringLiteral("分钟"), GroupBox1);
    Label8->setGeometry(82, 29, 40, 20);
    Label8->setBuddy(Edit3);
    Edit3->setAccessibleName(QStringLiteral("延时分钟数"));
    BitBtn3 = Button(GroupBox1, QStringLiteral("延时"), {}, QRect(124, 25, 80, 28));
    BitBtn6 = Button(GroupBox1, QStringLiteral("交卷"), QStringLiteral("为当前考试环境中的考生代交卷。"),
                     QRect(12, 64, 94, 30));
    BitBtn8 =
        Button(GroupBox1, QStringLiteral("续考"),
               QStringLiteral("允许当前的考生继续考试。  （即死机续考/交卷续考）"), QRect(114, 64, 94, 30));
    BitBtn10 = Button(GroupBox1, QStringLiteral("结束"), QStringLiteral("强制退出考试系统，不交卷。"),
                      QRect(216, 64, 94, 30));
    BitBtn12 = Button(GroupBox1, QStringLiteral("导出"), QStringLiteral("导出在本机考试的所有考生答卷包"),
                      QRect(318, 64, 94, 30));
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
}

void Tteacher_form::BuildEnvironmentGroup() {
    GroupBox4 = new QGroupBox(QStringLiteral("考试环境"), Panel1);
    GroupBox4->setGeometry(0, 188, 424, 106);
    // The environment group is hidden on its own, and BitBtn1Click shows it together with Panel1.
    GroupBox4->hide();
    BitBtn4 = Button(GroupBox4, QStringLiteral("清空"),
                     QStringLiteral("将本机考试环境（即考生全部结果）删除。"), QRect(12, 26, 94, 30));
    BitBtn5 = Button(GroupBox4, QStringLiteral("素材"), QStringLiteral("导入操作题素材文件"),
                     QRect(114, 26, 94, 30));
    BitBtn7 = Button(GroupBox4, QStringLiteral("换机导出"), QStringLiteral("导出当前考试环境"),
                     QRect(216, 26, 94, 30));
    BitBtn11 = Button(GroupBox4, QStringLiteral("换机导入"),
                      QStringLiteral("将其他机器导出的环境导入到本机。"), QRect(318, 26, 94, 30));
    BitBtn13 = Button(GroupBox4, UsbBlockCaption, QStringLiteral("启用或禁用U盘"), QRect(12, 64, 94, 30));
    BitBtn14 = Button(GroupBox4, QStringLiteral("记录"), QStringLiteral("查看当前考生的操作记录"),
                      QRect(114, 64, 94, 30));
    BitBtn15 = Button(GroupBox4, QStringLiteral("从备份恢复"),
                      QStringLiteral("将考场保存的考生答案和文件恢复到本机（原机器损坏时）。"),
                      QRect(216, 64, 94, 30));
    BitBtn9 = Button(GroupBox4, QStringLiteral("返回"), QStringLiteral("关闭监考窗口，返回考试界面。"),
                     QRect(318, 64, 94, 30));
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn11, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn14Click(); });
    connect(BitBtn15, &QPushButton::clicked, this, [this] { BitBtn15Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
}

void Tteacher_form::FormCreate() {
    const app::ExamSession& s = context_.session;
    // ExamUseTime is in seconds, and whole minutes are shown truncated: 1799 seconds shows as 29.
    Label10->setText(Text("剩余考试时间约：" + std::to_string(s.ExamUseTime / 60) + " 分钟"));
    Label4->setText(Text("当前准考证号：" + s.ExamineeId + "   姓名：" + s.ExamineeName));
    Label7->setText(Text(s.PendingNotice));
    // Two tries left gives three attempts in all: two wrong passwords let the invigilator retry,
    // and the third closes the dialog.
    PasswordTriesLeft = 2;
    // Resuming is offered only while a notice is pending.
    BitBtn8->setEnabled(!s.PendingNotice.empty());
    // The caption names the opposite of the session's current USB state.
    BitBtn13->setText(s.UsbBlocked ? UsbAllowCaption : UsbBlockCaption);
}

void Tteacher_form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shownOnce_ limits FormShow to the first show, so later shows keep the size set after login.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void Tteacher_form::FormShow() {
    GroupBox7->move(8, 8);
    // The dialog is sized to the password group plus an 8-pixel margin on each side, then centred
    // on the screen's available area.
    setFixedSize(GroupBox7->width() + 16, GroupBox7->height() + 16);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The examinee line stays hidden until the password is accepted.
    Label4->hide();
    mimatext->setFocus();
}

bool Tteacher_form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        // Enter acts when it is released; pressed, it must not reach the dialog's default button.
        return watched == mimatext || watched == Edit3 || QDialog::eventFilter(watched, event);
    }
    // Auto-repeat releases are ignored, so holding Enter down triggers only once.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == mimatext) {
            mimatextKeyUp(key);
        } else if (watched == Edit3) {
            Edit3KeyUp(key);
        }
    }
    // Focusing the minutes field enables BitBtn3 again after a successful change has disabled it.
    if (event->type() == QEvent::FocusIn && watched == Edit3) {
        Edit3Enter();
    }
    return QDialog::eventFilter(watched, event);
}

void Tteacher_form::mimatextKeyUp(int key) {
    if (IsEnterKey(key) && !mimatext->text().isEmpty()) {
        BitBtn1Click();
    }
}

void Tteacher_form::Edit3KeyUp(int key) {
    if (IsEnterKey(key) && !Edit3->text().isEmpty() && BitBtn3->isEnabled()) {
        // click() emits clicked, so Enter takes the same path as a mouse click.
        BitBtn3->click();
    }
}

void Tteacher_form::Edit3Enter() {
    BitBtn3->setEnabled(true);
}

void Tteacher_form::Message(const std::string& text, const std::string& caption, DialogIcon icon) {
    context_.dialogs.Show(text, caption, icon, platform::DialogButtons::Ok);
}

bool Tteacher_form::Ask(const std::string& text, const std::string& caption) {
    return context_.dialogs.Show(text, caption, DialogIcon::Question, platform::DialogButtons::YesNo) ==
           platform::DialogResult::Yes;
}

void Tteacher_form::PostToClient(std::uint64_t wParam, std::int64_t lParam) {
    const std::uint64_t client = context_.session.ClientWindow;
    // A ClientWindow of 0 means there is no client, and the message is dropped.
    if (client != 0) {
        context_.messenger.PostMessage(client, platform::ClientMessage, wParam, lParam);
    }
}

void Tteacher_form::AuditAction(const std::string& action, std::vector<AuditValue> values) {
    // The "action" pair always comes first among the values.
    values.insert(values.begin(), {"action", action});
    app::Audit(context_.session, platform::lcConsole(), "console.action", std::move(values));
}

void Tteacher_form::BitBtn1Click() {
    if (mimatext->text().toStdString() != context_.session.EnvY) {
        // The count is logged before it is decremented, so the closing attempt records "0".
        app::Audit(context_.session, platform::lcConsole(), "console.password-failed",
                   {{"tries-left", std::to_string(PasswordTriesLeft)}});
        // With no tries left, the dialog is rejected after the message.
        if (PasswordTriesLeft == 0) {
            Message("登录验证失败！", "密码错误", DialogIcon::Error);
            reject();
            return;
        }
        --PasswordTriesLeft;
        Message("密码错，请重输！", "密码错误", DialogIcon::Error);
        mimatext->clear();
        mimatext->setFocus();
        return;
    }
    AuditAction("opened");
    Panel1->show();
    GroupBox4->show();
    GroupBox7->hide();
    Label4->show();
    // The size becomes Panel1 plus an 8-pixel margin: 8+424+8 = 440 wide and 8+298+8 = 314 high.
    setFixedSize(Panel1->x() + Panel1->width() + 8, Panel1->y() + Panel1->height() + 8);
    BitBtn9->setFocus();
}

void Tteacher_form::BitBtn2Click() {
    reject();
}

void Tteacher_form::BitBtn9Click() {
    reject();
}

void Tteacher_form::BitBtn3Click() {
    app::ExamSession& s = context_.session;
    const std::optional<std::int32_t> change = MinutesAsSeconds(Edit3->text());
    // Text that is not an integer, or is out of range, clears the field and focuses it for
    // retyping.
    if (!change) {
        Message("非法整数，请重输！", "数据错误", DialogIcon::Error);
        Edit3->clear();
        Edit3->setFocus();
        return;
    }
    if (!Ask("确实要进行延长或缩短考试时间吗？", "系统提示")) {
        return;
    }
    // The sum is done in 64 bits so it cannot overflow; shortening must leave at least 120
    // seconds, so 600 seconds with a change of -540 is refused.
    if (*change < 0 && static_cast<std::int64_t>(s.ExamUseTime) + *change < 120) {
        Message("缩短后的时间至少应有2分钟，请重输！", "数据错误", DialogIcon::Error);
        return;
    }
    // Repeated extensions must never wrap the clock around into an early end.
    if (*change > 0 && static_cast<std::int64_t>(s.ExamUseTime) + *change > app::LongestRemainingSeconds) {
        Message("延长后的剩余时间不能超过24小时，请重输！", "数据错误", DialogIcon::Error);
        return;
    }
    s.ExamUseTime += *change;
    // The checkpoint moves by the same seconds as the remaining time, so their difference stays
    // unchanged.
    s.ClockCheckpoint += *change;
    app::Audit(s, platform::lcClock(), "time.changed",
               {{"clock", "exam"},
                {"by", "console"},
                {"minutes", app::SignedText(*change / 60)},
                {"remaining", std::to_string(s.ExamUseTime)},
                {"sender", "the invigilator at the console"}});
    // 3725 seconds shows "62 分钟5 秒"; abs keeps the seconds non-negative when the time is below
    // zero: -65 shows "-1 分钟5 秒".
    Label10->setText(Text("当前考试时间约：" + std::to_string(s.ExamUseTime / 60) + " 分钟" +
                          std::to_string(std::abs(s.ExamUseTime) % 60) + " 秒"));
    Edit3->clear();
    BitBtn3->setEnabled(false);
    Message("修改时间成功", "系统提示", DialogIcon::Information);
    BitBtn9->setFocus();
}

void Tteacher_form::BitBtn6Click() {
    const app::ExamSession& s = context_.session;
    std::string question;
    try {
        // The checkresult summary becomes the question; a throw here stops before anything
        // changes.
        question = submit::checkresult(context_, s.PaperFileList, s.DirList) + "\r\n确实要交卷吗？";
    } catch (const std::exception& error) {
        Message(std::string("无法检查考试结果！\r\n") + error.what(), "错误", DialogIcon::Error);
        return;
    }
    if (!Ask(question, "交卷结果提示")) {
        return;
    }
    AuditAction("hand in");
    // The console is closed before submitting, and localjiaojuan1 receives the same text the
    // invigilator confirmed.
    accept();
    submit::localjiaojuan1(context_, question);
}

void Tteacher_form::BitBtn8Click() {
    app::ExamSession& s = context_.session;
    // Resuming is refused once the time is at or below -120 seconds; -100 is still allowed.
    if (s.ExamUseTime <= -120) {
        Message("请先延长考试时间！", "系统提示", DialogIcon::Information);
        return;
    }
    if (!Ask("确实要续考吗？", "系统提示")) {
        return;
    }
    AuditAction("resume", {{"notice", s.PendingNotice}, {"remaining", std::to_string(s.ExamUseTime)}});
    // EnableLoginConfirm is called only when a notice is pending, and the check happens before the
    // notice is cleared below.
    const bool completeLogin = !s.PendingNotice.empty() && host_.EnableLoginConfirm();
    s.PendingNotice.clear();
    // The grant is set before accept(), so it is already in place when the dialog returns.
    s.ResumeGranted = true;
    accept();
    if (completeLogin) {
        try {
            host_.CompleteLogin();
        } catch (const std::exception&) {
            // The login window stays open with its "确定" enabled; the invigilator can try again there.
        }
    }
}

void Tteacher_form::BitBtn10Click() {
    if (Ask("结束考试将不进行交卷！\r\n真的要关闭考试系统吗？", "结束考试")) {
        AuditAction("end without hand-in");
        accept();
        // The host closes the program only after this dialog has been accepted.
        host_.closeapp();
    }
}

void Tteacher_form::BitBtn13Click() {
    app::ExamSession& s = context_.session;
    // Any caption other than UsbAllowCaption means storage is currently allowed, so this click
    // blocks it.
    if (BitBtn13->text() != UsbAllowCaption) {
        AuditAction("block storage");
        lockdown::denyusb(s);
        BitBtn13->setText(UsbAllowCaption);
        // wParam tells the client the new state: 1 after blocking, 0 after allowing.
        PostToClient(1, 27);
    } else {
        AuditAction("allow storage");
        lockdown::allowusb(s);
        BitBtn13->setText(UsbBlockCaption);
        PostToClient(0, 27);
    }
}

void Tteacher_form::BitBtn14Click() {
    ShowAuditTrail();
}

void Tteacher_form::BitBtn5Click() {
    const app::ExamSession& s = context_.session;
    // An ExamNo below 1 means no paper is loaded yet.
    if (s.ExamNo < 1) {
        Message("考生尚未登录！无有效试卷。", "系统提示", DialogIcon::Warning);
        return;
    }
    std::error_code ignored;
    // An error while checking counts as a missing package.
    if (!std::filesystem::exists(app::PaperPackagePath(s), ignored)) {
        Message("无试卷数据库！请重新启动考试系统。", "数据错误", DialogIcon::Error);
        return;
    }
    AuditAction("materials");
    // This calls the dialog hook member set in the constructor, which opens TFimportfile.
    ImportMaterials();
}

// Failure is reported as false instead of raising, and the caller decides what to do.
bool Tteacher_form::CloseAnswerDatabase() {
    try {
        context_.sessionDb.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The clock is restarted only when reopening succeeds; after a failure it stays stopped and the
// message asks for a restart.
void Tteacher_form::ReopenAnswerDatabase(bool clockWasRunning) {
    try {
        context_.sessionDb.Reopen();
    } catch (const std::exception& error) {
        Message(std::string("无法重新打开考试数据库，请重新启动考试系统！\r\n") + error.what(), "数据错误",
                DialogIcon::Error);
        return;
    }
    if (clockWasRunning) {
        host_.RestartClock();
    }
}

}  // namespace vantrel::console
