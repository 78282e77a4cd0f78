/*
 * Builds the warning window. ShownText turns the argument into display text, and the constructor
 * lays out a label over a single centred button. It then sizes the window to its contents and
 * places it in the middle of the primary screen.
 */
#include "warning_window.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel::plistavo {

QString ShownText(const QString& argument) {
    QString text = argument;
    // replace works on the copy; "a@@@@@@b" becomes "a", a line break and "b".
    return text.replace(QString::fromLatin1(LineBreakMarker), QStringLiteral("\n"));
}

WarningWindow::WarningWindow(const QString& message, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("考试提示"));
    // main keeps the window on its stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without auto-fill, the pale yellow Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(palette);

    auto* text = new QLabel(ShownText(message), this);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(20);
    font.setBold(true);
    text->setFont(font);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, QColor(160, 0, 0));
    text->setPalette(textPalette);
    // With word wrap on, long messages break at 600 pixels and short ones still get a window at
    // least 420 pixels wide.
    text->setMinimumWidth(420);
    text->setMaximumWidth(600);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    // The button and the client's WM_CLOSE both end in close().
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(18);
    layout->addWidget(text);
    layout->addLayout(buttons);

    // The size is fixed first, so that frameGeometry below has the final size to centre.
    adjustSize();
    // With no primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace vantrel::plistavo
