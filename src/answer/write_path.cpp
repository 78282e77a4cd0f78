/*
 * Builds the picture window: zoom and close buttons above a fixed-size scroll area holding a
 * stretched label. FormCreate copies the picture, resets the zoom, and sizes and centres the
 * window. Each zoom click steps PictureZoom, and ApplyZoom resizes the label and enables a button
 * only while steps remain in its direction.
 */
#include "answer/write_path.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "answer/frameless_frame_ui.h"

namespace vantrel::answer {

namespace {

// The strip above the scroll area; the buttons, at y 10 and 31 high, fit inside it.
constexpr int ButtonRowHeight = 49;
// The smallest window FormCreate makes, however small the picture.
const QSize DesignSize(427, 319);

// Draws its picture stretched over the whole label, painting only what is exposed: a picture zoomed
// sixteen times is never scaled as a whole.
class StretchedPicture : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QPixmap shown = pixmap();
        if (shown.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setClipRegion(event->region());
        // Smoothing is used only when the label is narrower than the picture, that is while zoomed
        // out; enlarged pixels are drawn sharp.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, width() < shown.width());
        painter.drawPixmap(rect(), shown);
    }
};

QPushButton* Button(QWidget* parent, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 10, 80, 31);
    return button;
}

}  // namespace

Thint_form::Thint_form(const QPixmap& picture, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("查看插图窗口"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(215, 228, 242));
    setPalette(background);
    setMinimumSize(280, 120);

    BitBtn1 = Button(this, QStringLiteral("放大"), 10);
    BitBtn2 = Button(this, QStringLiteral("缩小"), 98);
    BitBtn3 = Button(this, QStringLiteral("关闭"), 186);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);

    ScrollBox1 = new QScrollArea(this);
    // The label keeps the size ApplyZoom gives it, and the scroll bars follow that size.
    ScrollBox1->setWidgetResizable(false);
    Image1 = new StretchedPicture;
    ScrollBox1->setWidget(Image1);
    new FramelessFrame(this, {});

    FormCreate(picture);
}

void Thint_form::FormCreate(const QPixmap& picture) {
    // copy() gives the label its own pixel data, detached from the caller's pixmap.
    Image1->setPixmap(picture.copy());
    natural_ = picture.size();
    zoom_ = PictureZoom();
    ApplyZoom();

    // Room for the picture at its natural size, as far as the screen allows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 by 768 area is assumed.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    ScrollBox1->ensurePolished();
    const int frame = 2 * ScrollBox1->frameWidth();
    // A 300 by 200 picture with a 1-pixel frame wants 304 by 253. DesignSize raises this to 427 by
    // 319, and the result is then capped at the screen area less 20 pixels each way.
    const QSize wanted = natural_ + QSize(frame + 2, frame + ButtonRowHeight + 2);
    resize(wanted.expandedTo(DesignSize).boundedTo(area.size() - QSize(20, 20)));
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void Thint_form::BitBtn1Click() {
    zoom_.ZoomIn();
    ApplyZoom();
}

void Thint_form::BitBtn2Click() {
    zoom_.ZoomOut();
    ApplyZoom();
}

void Thint_form::ApplyZoom() {
    Image1->resize(zoom_.Side(natural_.width()), zoom_.Side(natural_.height()));
    BitBtn1->setEnabled(zoom_.ZoomInLeft() > 0);
    BitBtn2->setEnabled(zoom_.ZoomOutLeft() > 0);
}

void Thint_form::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The scroll area fills the window below the buttons, so its scroll bars stay within reach.
void Thint_form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the scroll area filling the window under the button row at every size, leaving a
    // one-pixel edge at the left, right and bottom.
    ScrollBox1->setGeometry(1, ButtonRowHeight, width() - 2, height() - ButtonRowHeight - 1);
}

}  // namespace vantrel::answer
