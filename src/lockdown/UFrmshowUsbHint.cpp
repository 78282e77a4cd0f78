/*
 * Builds the full-screen warning window: a white framed panel with three centred lines of text on
 * a light grey background. The panel is recentred whenever the window is shown or resized. The
 * window is disabled to swallow input, and its palette is adjusted so the disabled state still
 * draws in full colour.
 */
#include "lockdown/UFrmshowUsbHint.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel::lockdown {

namespace {

QLabel* AddLine(QWidget* panel, QVBoxLayout* layout, const QString& text, int pointSize, bool bold) {
    // The label is a child of panel, so Qt deletes it with the panel; the layout only positions
    // it.
    auto* label = new QLabel(text, panel);
    QFont font(QStringLiteral("宋体"), pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

}  // namespace

TFrmshowUsbHint::TFrmshowUsbHint(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setWindowTitle(QStringLiteral("请不要使用移动存储设备！"));
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);
    auto* lines = new QVBoxLayout(Panel1);
    lines->setContentsMargins(48, 36, 48, 36);
    lines->setSpacing(24);
    Label1 = AddLine(Panel1, lines, QStringLiteral("考试期间请勿使用移动存储设备！"), 28, true);
    Label2 = AddLine(Panel1, lines, QStringLiteral("请稍候1分钟，自动关闭......"), 14, false);
    Label3 = AddLine(Panel1, lines, QStringLiteral("☆ 监考可启用U盘 ☆"), 14, false);
    // The panel is not in a layout of the window, so it is sized to its contents here and placed
    // by hand in CentrePanel.
    Panel1->adjustSize();

    // Disabled, so clicks and keys end here instead of reaching the windows beneath; drawn as if enabled,
    // so the text reads as clearly as a warning should.
    QPalette look = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        // Copying every active colour into the disabled group keeps setEnabled(false) from greying
        // the text.
        look.setColor(QPalette::Disabled, r, look.color(QPalette::Active, r));
    }
    // These calls set the colour for every group, disabled included, so they override the values
    // just copied.
    look.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    look.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    setPalette(look);
    // The panel starts from the same adjusted palette and changes only its background, to white.
    QPalette panelLook = look;
    panelLook.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(panelLook);
    setEnabled(false);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Taking the primary screen's geometry before switching to full-screen places the window
        // over that screen.
        setGeometry(screen->geometry());
    }
    setWindowState(Qt::WindowFullScreen);
}

void TFrmshowUsbHint::CentrePanel() {
    // For example, a 1920 by 1080 window and an 800 by 400 panel put the panel at (560, 340).
    Panel1->move((width() - Panel1->width()) / 2, (height() - Panel1->height()) / 2);
}

void TFrmshowUsbHint::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CentrePanel();
}

void TFrmshowUsbHint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CentrePanel();
}

void TFrmshowUsbHint::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        update();
    }
}

}  // namespace vantrel::lockdown
