/*
 * Logs in to the demo paper through the window fixture, visits one question of each panel kind and
 * checks that every shown caption fits its control and that the direct children of the main
 * regions neither overlap nor leave their region. Marks are set first so the question list is
 * measured with its captions at their widest. Screenshots are written only on request, and the run
 * ends on the picture window and on an operation question, which hides the answer window and shows
 * its viewer instead.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <cstdlib>
#include <string>

#include "answer/answer_controls_ui.h"
#include "prepare/demo_paper.h"
#include "support/answer_window_fixture.h"

namespace vantrel::test {
namespace {

// Saves what the examinee sees when VANTREL_SCREENSHOT_DIR names a folder, for a look by eye.
void Snapshot(QWidget& window, const std::string& name) {
    // An empty value counts as unset, so no file is written.
    const char* folder = std::getenv("VANTREL_SCREENSHOT_DIR");
    if (folder != nullptr && *folder != '\0') {
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
}

// Every caption is shown in full, and no two controls of a region cover each other.
void ExpectReadable(const answer::Texam_form& w, const std::string& view) {
    SCOPED_TRACE(view);
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        // Word-wrapped labels are skipped, since their text may break over lines and need not fit
        // one line.
        if (label->isVisibleTo(&w) && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }
    }
    for (const QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&w) || button->text().isEmpty()) {
            continue;
        }
        // A push button's size hint has a minimum width of its own; its caption needs less.
        const int needed = qobject_cast<const QPushButton*>(button) != nullptr
                               ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                               : button->sizeHint().width();
        EXPECT_LE(needed, button->width()) << button->text().toStdString();
    }
    for (int row = 0; row < w.ListView1->count(); ++row) {
        const QListWidgetItem* item = w.ListView1->item(row);
        // The 6 pixels allow for the item's own padding inside its row rectangle.
        EXPECT_LE(w.ListView1->fontMetrics().horizontalAdvance(item->text()) + 6,
                  w.ListView1->visualItemRect(item).width())
            << item->text().toStdString();
    }
    for (const QGroupBox* box : w.findChildren<QGroupBox*>()) {
        // The 16 pixels and the strict comparison leave room for the frame line on both sides of
        // the title.
        EXPECT_LT(box->fontMetrics().horizontalAdvance(box->title()) + 16, box->width())
            << box->title().toStdString();
    }
    for (const QWidget* region : {static_cast<QWidget*>(w.GroupBox1), static_cast<QWidget*>(w.GroupBox3),
                                  static_cast<QWidget*>(w.GBox1), w.AnswerArea}) {
        QList<QWidget*> shown;
        for (QWidget* child : region->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(&w)) {
                shown.push_back(child);
            }
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // The answer area is exempt from the containment check only, since its children may
            // reach past its rectangle; its overlaps are still checked.
            EXPECT_TRUE(region->rect().contains(shown[i]->geometry()) || region == w.AnswerArea)
                << shown[i]->metaObject()->className() << " sticks out";
            // Starting j after i compares each pair of shown children once.
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->metaObject()->className() << " covers "
                    << shown[j]->metaObject()->className();
            }
        }
    }
}

TEST(AnswerWindowLayout, EveryPanelOfTheDemoPaperIsReadable) {
    AnswerWindowFixture f(prepare::DemoPaperSource());
    answer::Texam_form& w = f.LogIn(QStringLiteral("2026010101"), QStringLiteral("VT2026A"));
    ExpectReadable(w, "first show");
    Snapshot(w, "answer_first_show");

    // Some marks in the list, as during an exam.
    f.Show(2);
    QTest::mouseClick(w.OptionChecks[0], Qt::LeftButton);
    QTest::mouseClick(w.OptionChecks[3], Qt::LeftButton);
    QTest::mouseClick(w.fbiao, Qt::LeftButton);
    f.Show(3);
    QTest::mouseClick(w.fbiao, Qt::LeftButton);
    f.Show(8);
    QTest::mouseClick(w.OptionRadios[0], Qt::LeftButton);

    const struct {
        int qno;
        const char* name;
    } views[] = {
        {1, "single"}, {2, "multi"},         {3, "judge"},  {4, "fill_in"},
        {5, "short"},  {6, "short_picture"}, {9, "typing"}, {7, "optional_single"},
    };
    for (const auto& view : views) {
        f.Show(view.qno);
        QCoreApplication::processEvents();
        ExpectReadable(w, view.name);
        Snapshot(w, std::string("answer_") + view.name);
    }
    f.Show(6);
    // Question 6 is expected to have its free-text box, which the next check needs.
    ASSERT_NE(w.AnswerBox, nullptr);
    EXPECT_TRUE(w.Image1->isVisible());
    EXPECT_FALSE(w.Image1->geometry().intersects(w.AnswerBox->geometry())) << "the picture stays in sight";
    QTest::mouseDClick(w.Image1, Qt::LeftButton);
    ASSERT_NE(w.HintWindow(), nullptr);
    QCoreApplication::processEvents();
    Snapshot(*w.HintWindow(), "answer_picture_window");

    f.Show(10);
    QCoreApplication::processEvents();
    ExpectReadable(w, "operation");
    Snapshot(w, "answer_operation");
    Snapshot(*f.viewer, "answer_operation_viewer");
    // The answer window is hidden during an operation question; ExpectReadable above still works,
    // since visibility is judged relative to the window itself.
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace vantrel::test
