#include "answer/write_path.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel::answer {

Thint_form::Thint_form(const QPixmap& picture, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("查看插图窗口"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(this);
    layout->addWidget(ScrollBox1);
    Image1 = new QLabel;
    Image1->setPixmap(picture);
    Image1->resize(picture.size());
    ScrollBox1->setWidget(Image1);

    // The picture at its natural size, as far as the screen leaves room for it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize room =
        screen != nullptr ? screen->availableGeometry().size() - QSize(20, 20) : QSize(800, 600);
    ScrollBox1->ensurePolished();
    const int frame = 2 * ScrollBox1->frameWidth();
    const QSize wanted = picture.size() + QSize(frame, frame);
    resize(wanted.boundedTo(room).expandedTo(QSize(120, 80)));
}

}  // namespace vantrel::answer
