/*
 * Builds the fixed-size submission progress dialog and passes the submission route's heading,
 * status and position calls to its labels and bar. The constructor places every widget at fixed
 * pixel positions and centres the window on the primary screen. The four setters only touch
 * widgets made there.
 */
#include "answer/Uinput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "answer/answer_controls_ui.h"

namespace vantrel::answer {

namespace {

// 9 pt and 10.5 pt at the 96 dots per inch the layout was drawn for.
constexpr int kBodyPixels = 12;
constexpr int kHeadingPixels = 14;

}  // namespace

Tuinput_form::Tuinput_form(QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("交卷进度提示"));
    // The fixed size holds the widest child: the bar runs from x 8 to 401, inside the 407-pixel
    // width.
    setFixedSize(407, 116);
    setFont(SongFont(kBodyPixels));

    Label2 = new QLabel(QStringLiteral("保 存 数 据 "), this);
    Label2->setGeometry(83, 12, 249, 25);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(SongFont(kHeadingPixels, true));
    QPalette heading = Label2->palette();
    // The heading takes the dialog's active Highlight colour once, at construction; later palette
    // changes are not followed.
    heading.setColor(QPalette::WindowText, palette().color(QPalette::Active, QPalette::Highlight));
    Label2->setPalette(heading);

    Label1 = new QLabel(this);
    Label1->setGeometry(8, 44, 385, 16);

    Image1 = new QLabel(this);
    Image1->setGeometry(353, 11, 30, 28);
    Image1->setScaledContents(true);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(30, 28));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 64, 393, 16);
    // The bar starts empty on a 0 to 100 scale; SetPosition keeps every later value on that scale.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // With no primary screen the window stays where Qt places it. Otherwise the centres are
    // matched: on a 1920×1080 screen the centre (959, 539) minus the local centre (203, 57) puts
    // the top left at (756, 482).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void Tuinput_form::SetHeading(const std::string& text) {
    Label2->setText(QString::fromStdString(text));
}

void Tuinput_form::SetStatus(const std::string& text) {
    Label1->setText(QString::fromStdString(text));
}

int Tuinput_form::Position() const {
    return ProgressBar1->value();
}

void Tuinput_form::SetPosition(int position) {
    // Out-of-range positions are pinned to the ends: 130 shows as 100, -5 as 0.
    ProgressBar1->setValue(std::clamp(position, 0, 100));
}

}  // namespace vantrel::answer
