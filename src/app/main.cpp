/*
 * Implements the main bar, which drives the whole exam from one small window. The constructor
 * builds the controls and registers the bar with the messenger, and FormCreate then runs the
 * start-up sequence. Once the exam state is entered, Timer1 ticks the exam clock once a second,
 * and the bar serves as the clock's host for warnings, the countdown and the automatic submission.
 * The buttons change meaning with their captions, which are the bar's state. Companion messages
 * are passed on only after a trust check. The close guard and Terminate make sure the program ends
 * only through closeapp or the end-session path.
 */
#include "app/main.h"

#include "app/client_link_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <exception>

#include "answer/Uinput.h"
#include "answer/Ushowtimu.h"
#include "answer/exam_main.h"
#include "answer/show_restored.h"
#include "app/hot_key.h"
#include "console/teacher.h"
#include "login/load.h"
#include "marks/comment_reg_item.h"
#include "platform/dialogs.h"
#include "platform/log_categories.h"
#include "platform/messenger.h"
#include "services/string_utils.h"
#include "session/exam_audit.h"
#include "session/warning_program.h"
#include "submit/backup_lilun.h"
#include "submit/checkresult.h"
#include "submit/client_link.h"
#include "submit/command_sender.h"
#include "submit/local_submission.h"

namespace vantrel::app {

namespace {

// BitBtn2Click and BitBtn3Click compare the buttons' current text with these captions to choose
// their branch, so the caption strings double as the bar's state.
const QString HideCaption = QStringLiteral("隐藏");
const QString ShowCaption = QStringLiteral("显示");
const QString ExitCaption = QStringLiteral("退出");
const QString SubmitCaption = QStringLiteral("交卷");

// Sizes are set in pixels rather than points so that the text fits the fixed pixel geometry of the
// 638 by 19 bar.
QFont SongFont(int pixels) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

// Shows text in the label at the given size, or smaller when that is needed to show all of it.
void SetFittingText(QLabel* label, const QString& text, int pixels) {
    // Shrinks the font one pixel at a time. At 8 pixels the loop stops even if the text is still
    // wider than the label.
    QFont font = label->font();
    font.setPixelSize(pixels);
    while (pixels > 8 && QFontMetrics(font).horizontalAdvance(text) > label->width()) {
        font.setPixelSize(--pixels);
    }
    label->setFont(font);
    label->setText(text);
}

// Disabled controls keep the style's grey, so that the bar's state can be seen at a glance.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

// One helper serves both button types, and if constexpr is needed because auto-raise exists only
// on QToolButton and setFlat only on QPushButton. NoFocus means a click on the bar leaves keyboard
// focus where it was.
template <typename Button>
Button* FlatButton(QWidget* parent, const QString& caption, const QString& tip, QRect geometry) {
    auto* button = new Button(parent);
    button->setText(caption);
    button->setToolTip(tip);
    button->setFont(SongFont(12));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    SetTextColour(button, QPalette::ButtonText, QColor(0, 0, 128));
    if constexpr (std::is_same_v<Button, QToolButton>) {
        button->setAutoRaise(true);
    } else {
        button->setFlat(true);
    }
    return button;
}

// Falls back to 1024 by 768 when Qt reports no primary screen.
QRect PrimaryScreenGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Brings a window that was dragged (nearly) off the screen back where it can be grabbed again.
void MoveOntoScreen(QWidget* window) {
    const QRect screen = PrimaryScreenGeometry();
    const QSize size = window->frameGeometry().size();
    QPoint position = window->pos();
    // For example, on a screen 768 pixels high, a 400-pixel window whose top sits at 730 (past
    // 718) is moved up to 368 so that all of it shows.
    if (position.y() > screen.height() - 50) {
        position.setY(screen.height() - size.height());
    }
    if (position.x() > screen.width() - 50) {
        position.setX(screen.width() - size.width());
    }
    // For example, a 400-pixel window at -380 has its bottom at 20, which is under 50, so its top
    // is moved to 50.
    if (position.y() + size.height() < 50) {
        position.setY(50);
    }
    if (position.x() + size.width() < 50) {
        position.setX(50);
    }
    window->move(position);
}

}  // namespace

// The clock receives this bar as its ExamClockHost. The flags give a frameless, always-on-top tool
// window without a taskbar entry.
Tksmainform::Tksmainform(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      context_(context),
      clock_(context, *this),
      clientLink_(std::make_unique<BarClientLink>(*this)) {
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(638, 19);
    setFont(SongFont(11));
    BuildControls();
    // The handle registered here is the bar's BarHandle and is also the sender that closeapp posts
    // to the companion. The class name must match the one the refusal handler checks.
    handle_ = context_.messenger.Register("Tksmainform", [this](const platform::WindowMessage& message,
                                                                const platform::Messenger::Sender& sender) {
        OnWindowMessage(message, sender);
    });
    // Processes of other users cannot reach the bar's window; what they tried is recorded.
    context_.messenger.SetRefusalHandler([this](const std::string& windowClass,
                                                const platform::WindowMessage& message,
                                                const platform::Messenger::Sender& sender) {
        if (windowClass == "Tksmainform" && message.msg == platform::ClientMessage) {
            submit::RecordRefusedCommand(context_.session, message, sender.uid, sender.pid,
                                         "a process of another user");
        }
    });
    // The context points at the bar until the destructor clears it, and only if it still points
    // here.
    context_.mainBar = this;
}

// The refusal handler is removed before unregistering because its lambda captures this and must
// not run after the bar is gone.
Tksmainform::~Tksmainform() {
    if (context_.mainBar == this) {
        context_.mainBar = nullptr;
    }
    context_.messenger.SetRefusalHandler({});
    if (handle_ != 0) {
        context_.messenger.Unregister(handle_);
    }
}

void Tksmainform::BuildControls() {
    Label2 = new QLabel(this);
    Label2->setFont(SongFont(13));
    Label2->setGeometry(4, 2, 322, 15);
    // Lets eventFilter see the mouse entering the label, which refreshes the tool-tip.
    Label2->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("倒计时"), this);
    Label1->setFont(SongFont(13));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(330, 2, 114, 15);
    SetTextColour(Label1, QPalette::WindowText, QColor(0, 0, 128));

    Label3 = new QLabel(QStringLiteral("离线"), this);
    Label3->setFont(SongFont(12));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setGeometry(444, 4, 31, 13);

    SpeedButton1 = FlatButton<QToolButton>(this, QStringLiteral("查询"), QStringLiteral("查询答题情况"),
                                           QRect(478, 2, 36, 15));
    BitBtn2 =
        FlatButton<QPushButton>(this, ExitCaption, QStringLiteral("交卷或退出考试"), QRect(519, 2, 36, 15));
    BitBtn3 = FlatButton<QPushButton>(this, ShowCaption, QStringLiteral("隐藏或显示答题界面"),
                                      QRect(560, 2, 36, 15));
    // Stays disabled until EnterExamState, as the after-start-up state requires.
    BitBtn3->setEnabled(false);
    BitBtn1 = FlatButton<QPushButton>(this, QStringLiteral("监考"), QStringLiteral("进入监考管理"),
                                      QRect(599, 2, 36, 15));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // The timer is created stopped. Only EnterExamState and RestartClock start it, and each
    // timeout counts one second off the exam time.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// The tool-tip palette is global, so it also colours the buttons' tips. It is set before the
// start-up sequence runs.
StartupOutcome Tksmainform::FormCreate() {
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(238, 255, 0));
    QToolTip::setPalette(tips);
    return RunStartupSequence(context_, *this);
}

void Tksmainform::DisableClock() {
    Timer1->stop();
}

void Tksmainform::ArmCloseGuard() {
    // While this is 1, FormCloseQuery fails and closeEvent ignores the close.
    closeGuard_ = 1;
}

void Tksmainform::PlaceAtTopCentre() {
    move((PrimaryScreenGeometry().width() - width()) / 2, 1);
}

void Tksmainform::SetIdentityText(const std::string& text) {
    Label2->setText(QString::fromStdString(text));
}

// Runs queued events inside the caller, so timer ticks and button clicks may be handled before
// this returns.
void Tksmainform::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void Tksmainform::closeapp() {
    // The guard is released first so that nothing during the exit can refuse to close the bar.
    closeGuard_ = 0;
    ExamSession& session = context_.session;
    if (session.ClientWindow != 0) {
        try {
            // Tells a known companion client that the bar is closing, with the bar's handle as the
            // sender and 1 as the value.
            context_.messenger.PostMessage(session.ClientWindow, platform::ClientMessage, handle_, 1);
        } catch (const std::exception&) {
            // The companion client is gone; nobody is left to tell.
        }
    }
    RestorePropertyPage();
    Terminate();
}

// Ends like closeapp but sends nothing to the companion.
void Tksmainform::WMQueryEndSession() {
    closeGuard_ = 0;
    RestorePropertyPage();
    Terminate();
}

void Tksmainform::RestorePropertyPage() {
    // Only papers of type "1" need the property page restored, and nothing can be done without a
    // registry.
    if (context_.session.PaperType == "1" && context_.registry != nullptr) {
        try {
            marks::CreateCommentRegItem(*context_.registry, marks::PropertySheetHandlersKey,
                                        marks::SummaryPageHandler);
        } catch (const std::exception&) {
            // The property page stays hidden; ending the program matters more.
        }
    }
}

// The audit entry is written once even when Terminate runs several times, for example from
// closeapp and then from closeEvent.
void Tksmainform::Terminate() {
    if (!terminateRequested_) {
        const ExamSession& s = context_.session;
        Audit(s, platform::lcStartup(), "session.ended",
              {{"remaining", std::to_string(s.ExamUseTime)},
               {"handed-in", s.SubmissionStarted ? "yes" : "no"}});
    }
    terminateRequested_ = true;
    // Not quit(): that first asks every window to close, and the login window refuses while a login is
    // pending. Before the event loop runs there is nothing to leave; the flag tells the entry to stop.
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(0);
    }
}

void Tksmainform::ShowLoginWindow() {
    // The login window is created once and reused. Because the bar is its parent, it is deleted
    // with the bar.
    if (loadForm_ == nullptr) {
        loadForm_ = new login::Tload_form(context_, *this, this);
    }
    loadForm_->show();
    loadForm_->raise();
    loadForm_->activateWindow();
}

void Tksmainform::ClickConsoleButton() {
    BitBtn1Click();
}

void Tksmainform::RestartClock() {
    Timer1->start();
}

// Returns false when no login window has been created yet.
bool Tksmainform::EnableLoginConfirm() {
    if (loadForm_ == nullptr) {
        return false;
    }
    loadForm_->BitBtn1->setEnabled(true);
    return true;
}

void Tksmainform::CompleteLogin() {
    if (loadForm_ != nullptr) {
        loadForm_->stulogin();
    }
}

void Tksmainform::EnterExamState() {
    SpeedButton1->setEnabled(true);
    BitBtn2->setText(SubmitCaption);
    BitBtn2->setEnabled(true);
    BitBtn3->setText(HideCaption);
    BitBtn3->setEnabled(true);
    Timer1->start();
}

void Tksmainform::SetExamWindowsShown(bool shown) {
    BitBtn3->setText(shown ? HideCaption : ShowCaption);
}

void Tksmainform::RestoreBar() {
    if (isMinimized()) {
        showNormal();
    }
}

void Tksmainform::StopClock() {
    Timer1->stop();
}

void Tksmainform::HideAnswerWindow() {
    if (ExamWindow != nullptr) {
        ExamWindow->hide();
    }
}

// Created on first use and shown and raised on every call. The bar owns it as its Qt parent, so
// the returned reference stays valid while the bar lives.
SubmissionProgress& Tksmainform::ProgressWindow() {
    if (progressWindow_ == nullptr) {
        progressWindow_ = new answer::Tuinput_form(this);
    }
    progressWindow_->show();
    progressWindow_->raise();
    return *progressWindow_;
}

// BitBtn1 ("监考") stays enabled, as in every state.
void Tksmainform::EnterSubmittedState() {
    Timer1->stop();
    SpeedButton1->setEnabled(false);
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
}

void Tksmainform::shuthint() {
    CloseWarningWindow(context_.messenger);
}

// Any open warning is closed first, so at most one warning program shows from here.
void Tksmainform::ShowWarning(const std::string& text) {
    shuthint();
    Audit(context_.session, platform::lcClock(), "warning.shown", {{"text", text}});
    StartWarningProgram(context_.programDir, text);
}

void Tksmainform::Timer1Timer() {
    clock_.Tick();
}

// Spaces are stripped from the report and its line breaks are adapted for the warning program. A
// failure is shown as an error dialog.
void Tksmainform::SpeedButton1Click() {
    shuthint();
    try {
        const ExamSession& session = context_.session;
        const std::string report = submit::checkresult(context_, session.PaperFileList, session.DirList);
        StartWarningProgram(context_.programDir, WarningLineBreaks(ReplaceAll(report, " ", "")));
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

// The beep, the hiding and the "显示" caption happen whether the button means submit or exit.
void Tksmainform::BitBtn2Click() {
    QApplication::beep();
    HideExamWindows();
    BitBtn3->setText(ShowCaption);

    if (BitBtn2->text() == SubmitCaption) {
        std::string question;
        try {
            const ExamSession& session = context_.session;
            // The same text, report and question together, is what localjiaojuan1 receives.
            question =
                submit::checkresult(context_, session.PaperFileList, session.DirList) + "\r\n确实要交卷吗？";
        } catch (const std::exception& error) {
            ShowError(error);
            return;
        }
        if (context_.dialogs.Show(question, "交卷结果提示", platform::DialogIcon::Question,
                                  platform::DialogButtons::YesNo) != platform::DialogResult::Yes) {
            return;
        }
        // The clock ran while the question was open; when its time-up submission came first, it stands.
        if (!BitBtn2->isEnabled()) {
            return;
        }
        Audit(context_.session, platform::lcHandIn(), "handin.requested",
              {{"by", "the examinee"}, {"remaining", std::to_string(context_.session.ExamUseTime)}});
        // Stopping the clock first keeps any tick from starting the automatic submission while
        // this submission runs.
        EnterSubmittedState();
        submit::localjiaojuan1(context_, question);
        closeGuard_ = 0;
        return;
    }

    if (BitBtn2->text() == ExitCaption) {
        if (context_.dialogs.Show("真的要退出吗？", "系统提示", platform::DialogIcon::Question,
                                  platform::DialogButtons::YesNo) == platform::DialogResult::Yes) {
            closeapp();
        }
    }
    // Before a login there is no exam to protect: whatever the answer, the bar may now be closed.
    closeGuard_ = 0;
}

// The target is the answer window once it is active and the viewer before that. The caption
// decides whether to hide or show the target.
void Tksmainform::BitBtn3Click() {
    const bool answerWindow = context_.session.AnswerWindowActive;
    QWidget* window = answerWindow ? static_cast<QWidget*>(ExamWindow) : static_cast<QWidget*>(Viewer);

    if (BitBtn3->text() == HideCaption) {
        BitBtn3->setText(ShowCaption);
        if (window != nullptr) {
            window->hide();
        }
        return;
    }
    // Showing the answer window hides a visible viewer, so only one of the two is up.
    if (answerWindow && Viewer != nullptr && Viewer->isVisible()) {
        Viewer->hide();
    }
    BitBtn3->setText(HideCaption);
    if (window != nullptr) {
        MoveOntoScreen(window);
        answer::ShowRestored(window);
    }
}

// A test opener replaces the modal console. The console object lives only for the exec call, which
// returns when the console closes.
void Tksmainform::BitBtn1Click() {
    HideExamWindows();
    BitBtn3->setText(ShowCaption);
    if (consoleOpener_) {
        consoleOpener_();
        return;
    }
    console::Tteacher_form console(context_, *this, this);
    console.exec();
}

void Tksmainform::Label2MouseEnter() {
    // The identity may be longer than the label; the tool-tip shows all of it.
    Label2->setToolTip(Label2->text());
}

// A refused close is ignored. An accepted one goes through closeapp unless termination is already
// under way, which keeps closeapp and Terminate from running twice.
void Tksmainform::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The bar is the main window: once it closes, the program ends, through the orderly exit.
    if (!terminateRequested_) {
        closeapp();
    }
}

// The minimise is undone through a queued call, so the state is changed back after the current
// change has been handled rather than inside it.
void Tksmainform::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The bar cannot be minimised: it must stay in sight for the whole exam.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); }, Qt::QueuedConnection);
    }
}

// Only Label2's Enter events are acted on. Every event is still passed to the base class.
bool Tksmainform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::Enter) {
        Label2MouseEnter();
    }
    return QWidget::eventFilter(watched, event);
}

void Tksmainform::BackUpTheoryAnswers() {
    try {
        submit::backupLilun(context_);
    } catch (const std::exception&) {
        // The backup is a precaution; the exam goes on without it.
    }
}

// Acts only on an answer window that exists and is disabled.
void Tksmainform::ReviveAnswerWindow() {
    if (ExamWindow != nullptr && !ExamWindow->isEnabled()) {
        ExamWindow->setEnabled(true);
        answer::ShowRestored(ExamWindow);
    }
}

// Red for grace time and blue for exam time. The text starts at 13 pixels and shrinks to fit.
void Tksmainform::ShowCountdown(const Countdown& countdown) {
    SetTextColour(Label1, QPalette::WindowText, countdown.grace ? QColor(255, 0, 0) : QColor(0, 0, 255));
    SetFittingText(Label1, QString::fromStdString(countdown.text), 13);
}

void Tksmainform::StopClockForSubmission() {
    Timer1->stop();
    SpeedButton1->setEnabled(false);
    // The countdown label is reused to say that the automatic submission has begun.
    SetFittingText(Label1, QString::fromUtf8(AutomaticSubmissionText), 13);
    QApplication::beep();
}

std::string Tksmainform::CompletionReport() {
    const ExamSession& session = context_.session;
    return submit::checkresult(context_, session.PaperFileList, session.DirList);
}

void Tksmainform::LockForSubmission() {
    if (ExamWindow != nullptr) {
        ExamWindow->hide();
    }
    if (Viewer != nullptr) {
        Viewer->hide();
    }
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
}

void Tksmainform::SubmitAtTimeUp() {
    submit::localjiaojuan(context_);
}

// The hot key is acted on whatever its sender. A client message is passed on only when
// CommandSenderTrusted accepts its sender, and every other message is ignored.
void Tksmainform::OnWindowMessage(const platform::WindowMessage& message,
                                  const platform::Messenger::Sender& sender) {
    if (message.msg == WM_HOTKEY) {
        if (IsShowViewerHotKey(message.lParam)) {
            ShowViewerByHotKey();
        }
        return;
    }
    if (message.msg == platform::ClientMessage &&
        submit::CommandSenderTrusted(context_.session, message, sender.uid, sender.pid)) {
        ReceiveFromCompanion(message, submit::DescribeSender(sender.uid, sender.pid));
    }
}

void Tksmainform::ReceiveFromCompanion(const platform::WindowMessage& message, const std::string& sender) {
    if (message.msg == platform::ClientMessage) {
        // An empty sender means the message came over the companion link, so the link's own sender
        // name is used.
        submit::HandleClientCommand(context_, *clientLink_, message,
                                    sender.empty() ? std::string(submit::CompanionLinkSender) : sender);
    }
}

// Ctrl+Alt+S from another program: the viewer comes back where it can be seen, the answer window goes.
void Tksmainform::ShowViewerByHotKey() {
    // The viewer is centred in the primary screen's available area, which leaves out task bars, or
    // in the fallback geometry when there is no screen.
    if (Viewer != nullptr) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : PrimaryScreenGeometry();
        QRect frame = Viewer->frameGeometry();
        frame.moveCenter(area.center());
        Viewer->move(frame.topLeft());
        Viewer->show();
    }
    if (ExamWindow != nullptr) {
        ExamWindow->hide();
    }
    BitBtn3->setText(ShowCaption);
}

// Hides the viewer, the hint and the answer window, skipping any that do not exist.
void Tksmainform::HideExamWindows() {
    for (QWidget* window : {static_cast<QWidget*>(Viewer), HintWindow, static_cast<QWidget*>(ExamWindow)}) {
        if (window != nullptr) {
            window->hide();
        }
    }
}

// Shows the exception's text in a modal error dialog with a single OK button.
void Tksmainform::ShowError(const std::exception& error) {
    context_.dialogs.Show(error.what(), "错误", platform::DialogIcon::Error, platform::DialogButtons::Ok);
}

}  // namespace vantrel::app
