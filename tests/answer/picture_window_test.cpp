/*
 * Checks the picture window's zoom steps. PictureZoom allows four halvings and four doublings from
 * the natural size, and Side maps a natural length to the current one. Thint_form resizes its
 * image label when BitBtn1 (in) or BitBtn2 (out) is clicked, and disables the button that has
 * reached its bound. BitBtn3 and the Escape key both hide the window.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "answer/picture_zoom.h"
#include "answer/write_path.h"

namespace vantrel::test {
namespace {

// Builds an RGB32 picture of the given size whose red follows x and green follows y, with blue
// held at 160, so it is not one flat colour.
QPixmap Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, 160));
        }
    }
    return QPixmap::fromImage(image);
}

TEST(PictureZoom, StaysWithinSixteenTimesEitherWayAndComesBackExactly) {
    answer::PictureZoom zoom;
    EXPECT_EQ(zoom.ZoomInLeft(), 4);
    EXPECT_EQ(zoom.ZoomOutLeft(), 4);
    std::vector<int> sides;
    // ZoomOut returns false once no step is left, so the loop records exactly four sides: 100
    // halved once per step.
    while (zoom.ZoomOut()) {
        sides.push_back(zoom.Side(100));
    }
    EXPECT_EQ(sides, (std::vector<int>{50, 25, 12, 6})) << "halved, remainder dropped";
    EXPECT_EQ(zoom.ZoomOutLeft(), 0);
    // After four steps out, eight steps in remain: four back to the natural size and four beyond
    // it.
    EXPECT_EQ(zoom.ZoomInLeft(), 8);
    EXPECT_EQ(zoom.Side(7), 1) << "never below one pixel";
    while (zoom.ZoomIn()) {
    }
    // Eight doublings from the smallest step leave 16 times the natural size: 100 × 16 = 1600.
    EXPECT_EQ(zoom.Side(100), 1600);
    EXPECT_EQ(zoom.ZoomInLeft(), 0);
    for (int i = 0; i < 4; ++i) {
        zoom.ZoomOut();
    }
    EXPECT_EQ(zoom.Side(100), 100) << "back at the natural size";
    EXPECT_EQ(zoom.ZoomInLeft(), 4);
    EXPECT_EQ(zoom.ZoomOutLeft(), 4);
}

TEST(PictureWindow, ZoomsInStepsAndDisablesAButtonAtItsBound) {
    answer::Thint_form window(Picture(100, 60), nullptr);
    window.show();
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.Image1->size(), QSize(100, 60)) << "natural size";
    EXPECT_EQ(window.Image1->pixmap().size(), QSize(100, 60));

    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    }
    // Four clicks from the natural size reach 16 times: 100×60 becomes 1600×960, and BitBtn1 is
    // then at its bound.
    EXPECT_EQ(window.Image1->size(), QSize(1600, 960));
    EXPECT_FALSE(window.BitBtn1->isEnabled());
    // Lets the scroll area lay itself out for the enlarged label before its scroll bar's
    // visibility is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.ScrollBox1->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(window.rect().contains(window.ScrollBox1->geometry())) << "its scroll bars within reach";
    QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(window.BitBtn1->isEnabled());
    // One step out from 16 times gives 8 times: 800×480.
    EXPECT_EQ(window.Image1->size(), QSize(800, 480));

    answer::Thint_form reduced(Picture(100, 60), nullptr);
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(reduced.BitBtn2, Qt::LeftButton);
    }
    // Each halving drops the remainder: 100→50→25→12→6 and 60→30→15→7→3.
    EXPECT_EQ(reduced.Image1->size(), QSize(6, 3));
    EXPECT_FALSE(reduced.BitBtn2->isEnabled());
    EXPECT_TRUE(reduced.BitBtn1->isEnabled());
}

TEST(PictureWindow, ShowsThePictureAndCanBePutAway) {
    answer::Thint_form window(Picture(360, 220), nullptr);
    window.show();
    QTest::mouseClick(window.BitBtn1, Qt::LeftButton);
    QCoreApplication::processEvents();
    // A screenshot is saved only when the variable is set and not empty.
    if (const char* folder = std::getenv("VANTREL_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        window.grab().save(QString::fromStdString(std::string(folder) + "/picture_window_zoomed.png"));
    }
    QTest::mouseClick(window.BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    window.show();
    // Escape hides the window just as BitBtn3 does.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace vantrel::test
