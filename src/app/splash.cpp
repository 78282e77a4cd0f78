/*
 * Builds the start-up splash window: a fixed 527 x 185 frameless panel with a sky-blue background
 * and corners cut off by a rounded-rectangle mask. Three bold labels are stacked at fixed heights,
 * each centred across the full width, and the window is centred on the primary screen.
 */
#include "app/splash.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace vantrel::app {

namespace {

// Creates a label owned by parent that spans the parent's whole width from row top down, so the
// text is centred across the panel; the parent must already have its final width when this is
// called.
QLabel* CentredLabel(QWidget* parent, const QString& text, const QString& family, int pixels, bool italic,
                     const QColor& colour, int top, int height) {
    auto* label = new QLabel(text, parent);
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(true);
    font.setItalic(italic);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, parent->width(), height);
    return label;
}

}  // namespace

Tsplash_form::Tsplash_form(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setFixedSize(527, 185);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    setPalette(palette);

    // Rounded corners with 20 x 20 corner ellipses.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), 10, 10);
    // The mask is the path flattened to an integer polygon, so the rounded corners are
    // approximated by straight steps.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    Label1 = CentredLabel(this, QStringLiteral("计算机应用能力考试"), QStringLiteral("楷体_GB2312"), 28, true,
                          Qt::red, 36, 44);
    Label2 = CentredLabel(this, QStringLiteral("考试服务中心"), QStringLiteral("宋体"), 15, false, Qt::black,
                          96, 24);
    Label3 = CentredLabel(this, QStringLiteral("(v6.1)"), QStringLiteral("楷体_GB2312"), 20, false, Qt::black,
                          128, 30);

    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        // On a 1920 x 1080 screen at the origin this gives (696, 447).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

}  // namespace vantrel::app
