#include "app/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include "console/teacher.h"
#include "login/load.h"
#include "marks/comment_reg_item.h"
#include "platform/messenger.h"
#include "platform/window_message.h"

namespace vantrel::app {

namespace {

QFont SongFont(int pixels) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

template <typename Button>
Button* FlatButton(QWidget* parent, const QString& caption, const QString& tip, QRect geometry) {
    auto* button = new Button(parent);
    button->setText(caption);
    button->setToolTip(tip);
    button->setFont(SongFont(12));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    button->setPalette(palette);
    if constexpr (std::is_same_v<Button, QToolButton>) {
        button->setAutoRaise(true);
    } else {
        button->setFlat(true);
    }
    return button;
}

}  // namespace

Tksmainform::Tksmainform(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      context_(context) {
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(638, 19);
    setFont(SongFont(11));
    BuildControls();
    handle_ = context_.messenger.Register("Tksmainform", [](const platform::WindowMessage&) {});
}

Tksmainform::~Tksmainform() {
    if (handle_ != 0) {
        context_.messenger.Unregister(handle_);
    }
}

void Tksmainform::BuildControls() {
    Label2 = new QLabel(this);
    Label2->setFont(SongFont(13));
    Label2->setGeometry(4, 2, 322, 15);

    Label1 = new QLabel(QStringLiteral("倒计时"), this);
    Label1->setFont(SongFont(13));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(330, 2, 114, 15);
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label1->setPalette(navy);

    Label3 = new QLabel(QStringLiteral("离线"), this);
    Label3->setFont(SongFont(12));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setGeometry(444, 4, 31, 13);

    SpeedButton1 = FlatButton<QToolButton>(this, QStringLiteral("查询"), QStringLiteral("查询答题情况"),
                                           QRect(478, 2, 36, 15));
    BitBtn2 = FlatButton<QPushButton>(this, QStringLiteral("退出"), QStringLiteral("交卷或退出考试"),
                                      QRect(519, 2, 36, 15));
    BitBtn3 = FlatButton<QPushButton>(this, QStringLiteral("显示"), QStringLiteral("隐藏或显示答题界面"),
                                      QRect(560, 2, 36, 15));
    BitBtn3->setEnabled(false);
    BitBtn1 = FlatButton<QPushButton>(this, QStringLiteral("监考"), QStringLiteral("进入监考管理"),
                                      QRect(599, 2, 36, 15));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
}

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
    closeGuard_ = 1;
}

void Tksmainform::PlaceAtTopCentre() {
    QScreen* screen = QGuiApplication::primaryScreen();
    int screenWidth = screen ? screen->geometry().width() : width();
    move((screenWidth - width()) / 2, 1);
}

void Tksmainform::SetIdentityText(const std::string& text) {
    Label2->setText(QString::fromStdString(text));
}

void Tksmainform::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void Tksmainform::closeapp() {
    closeGuard_ = 0;
    ExamSession& session = context_.session;
    if (session.ClientWindow != 0) {
        context_.messenger.PostMessage(session.ClientWindow, platform::ClientMessage, handle_, 1);
    }
    if (session.PaperType == "1") {
        marks::CreateCommentRegItem(marks::PropertySheetHandlersKey, marks::SummaryPageHandler);
    }
    Terminate();
}

void Tksmainform::Terminate() {
    terminateRequested_ = true;
    QCoreApplication::quit();
}

void Tksmainform::ShowLoginWindow() {
    if (loadForm_ == nullptr) {
        loadForm_ = new login::Tload_form(context_, *this);
    }
    loadForm_->show();
    loadForm_->raise();
    loadForm_->activateWindow();
}

void Tksmainform::ClickConsoleButton() {
    BitBtn1Click();
}

void Tksmainform::BitBtn1Click() {
    BitBtn3->setText(QStringLiteral("显示"));
    if (consoleOpener_) {
        consoleOpener_();
        return;
    }
    console::Tteacher_form console(context_, this);
    console.exec();
}

void Tksmainform::closeEvent(QCloseEvent* event) {
    if (closeGuard_ != 0) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace vantrel::app
