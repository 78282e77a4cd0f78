/*
 * Tests the operation-question viewer (answer::TFUshowtimu) at two levels. The pure rules from
 * viewer_rules.h for sliding, choosing a question and picking the group to return to are checked
 * with plain numbers. The live viewer is driven through AnswerWindowFixture after the operation
 * group is chosen. The viewer and the answer window share state: choosing in the viewer moves
 * Texam_form's CurrentQNo, list row and SavedListIndex, and closing the viewer reopens the window
 * at ViewerReturnGroupIndex. The helpers work on Memo1 through QTextCursor, so highlights can be
 * checked character by character.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "answer/Ushowtimu.h"
#include "answer/viewer_rules.h"
#include "support/answer_window_fixture.h"
#include "support/wait_for.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

std::string S(const QString& text) {
    return text.toStdString();
}

// Saves what the examinee sees when VANTREL_SCREENSHOT_DIR names a folder, for a look by eye.
void Snapshot(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VANTREL_SCREENSHOT_DIR");
    // Nothing is saved when the variable is unset or empty; otherwise the file is name.png in that
    // folder.
    if (folder != nullptr && *folder != '\0') {
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
}

// The answer paper with a picture on the first operation question.
prepare::PaperSource PaperWithOperationPicture() {
    // Question 12 is the first operation question; the viewer's second choice is question 13.
    prepare::PaperSource source = AnswerPaperSource();
    for (prepare::Question& q : source.questions) {
        if (q.number == 12) {
            q.text = "打开考生文件夹中的 notes.txt，按下图把标题设为黑体二号并居中，保存后关闭。";
            // Each pixel's colour comes from x and y: y up to 89 gives at most 249 and x up to 199
            // gives at least 56, so every value fits a byte. Only the 200 by 90 size is checked
            // later.
            q.picture = prepare::MakeBitmap(200, 90, [](int x, int y) {
                return prepare::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(160 + y),
                                    static_cast<std::uint8_t>(255 - x)};
            });
        }
    }
    return source;
}

QString FirstLine(const answer::TFUshowtimu& viewer) {
    return viewer.Memo1->document()->firstBlock().text();
}

// The character format at position (0-based) of the viewer's text.
QTextCharFormat FormatAt(const answer::TFUshowtimu& viewer, int position) {
    QTextCursor cursor(viewer.Memo1->document());
    // QTextCursor::charFormat gives the format of the character before the cursor, so position + 1
    // reads the character at position. In "编辑 notes.txt", position 4 is the "o" of notes.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

void Select(answer::TFUshowtimu& viewer, int from, int to) {
    QTextCursor cursor(viewer.Memo1->document());
    cursor.setPosition(from);
    // The anchor stays at from and the cursor moves to to; equal values leave no selection.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    viewer.Memo1->setTextCursor(cursor);
}

void Choose(answer::TFUshowtimu& viewer, const QString& text) {
    // Selecting first makes the typed text replace the current entry rather than add to it.
    viewer.FlatComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(viewer.FlatComboBox1->lineEdit(), text);
}

TEST(OperationViewerRules, SlidesToTheNearerSideAndBack) {
    // With a 1280-pixel screen and a 694-pixel window, the centred left edge is (1280 - 694) / 2 =
    // 293. A window left of that steps by -65 and one at or right of it by +65.
    const int screen = 1280;
    const int width = 694;
    const struct {
        const char* name;
        int left;
        int step;
        int slidOut;   // left edge once slid out
        int slidBack;  // left edge once slid back
    } cases[] = {
        {"left of centre", 100, -65, 9 - width, 9},
        {"centred", (screen - width) / 2 + 1, 65, screen - 9, screen - width - 9},
        {"right of centre", 500, 65, screen - 9, screen - width - 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int step = answer::SlideStepFor(screen, c.left, width);
        EXPECT_EQ(step, c.step);
        int left = c.left;
        int ticks = 0;
        // The loop stops when a tick reports done; the cap of 100 ends it if done never comes.
        for (answer::SlideTick tick{left, false}; !tick.done && ticks < 100; ++ticks) {
            tick = answer::SlideOutTick(screen, left, width, step);
            left = tick.left;
        }
        EXPECT_EQ(left, c.slidOut);
        EXPECT_TRUE(answer::IsSlidOut(screen, left, width));
        // The tick count carries over, so the check below limits the whole round trip to under 100
        // ticks.
        for (answer::SlideTick tick{left, false}; !tick.done && ticks < 200; ++ticks) {
            tick = answer::SlideBackTick(screen, left, width, step);
            left = tick.left;
        }
        EXPECT_EQ(left, c.slidBack);
        EXPECT_FALSE(answer::IsSlidOut(screen, left, width));
        EXPECT_LT(ticks, 100);
    }
    EXPECT_EQ(answer::SlideStepFor(screen, (screen - width) / 2, width), 65) << "exactly centred goes right";
}

TEST(OperationViewerRules, ChooserTakesWholeNumbersOfTheOperationQuestionsOnly) {
    const struct {
        const char* text;
        std::optional<int> chosen;
    } cases[] = {{"1", 1},
                 {"3", 3},
                 {"4", std::nullopt},
                 {"0", std::nullopt},
                 {"-1", std::nullopt},
                 {"a", std::nullopt},
                 {"2a", std::nullopt},
                 {"", std::nullopt},
                 {"99999999999", std::nullopt}};
    for (const auto& c : cases) {
        // Only whole numbers from 1 to the count of 3 are taken; 99999999999 is above the int
        // range and is refused like other text.
        EXPECT_EQ(answer::ChosenQuestion(c.text, 3), c.chosen) << c.text;
    }
}

TEST(OperationViewerRules, ClosingNeverReturnsToTheOperationGroupItself) {
    const std::vector<std::string> three{"必答题", "选答题", "操作题"};
    // A saved group that is a theory group is kept; the operation group itself or index 0 falls
    // back to group 1. With no theory group left the result is 0.
    EXPECT_EQ(answer::ReturnGroupIndex(three, 2), 2);
    EXPECT_EQ(answer::ReturnGroupIndex(three, 3), 1);
    EXPECT_EQ(answer::ReturnGroupIndex(three, 0), 1);
    EXPECT_EQ(answer::ReturnGroupIndex({"选答题", "操作题"}, 2), 1);
    EXPECT_EQ(answer::ReturnGroupIndex({"操作题"}, 1), 0);
}

TEST(OperationViewer, ShowsTheOperationQuestionAndChoosesAmongThem) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.ChooseGroup(QStringLiteral("操作题"));
    answer::TFUshowtimu& v = *f.viewer;
    ASSERT_TRUE(v.isVisible());

    const Qt::WindowFlags flags = v.windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    // A Tool window with no parent stays on top without a taskbar entry.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "no taskbar entry";
    EXPECT_EQ(v.parentWidget(), nullptr);
    EXPECT_EQ(S(v.windowTitle()), "操作题 --- 共 2 题");
    EXPECT_EQ(S(v.BitBtn3->text()), "理论题");
    EXPECT_EQ(S(v.BitBtn3->toolTip()), "返回理论题");
    EXPECT_EQ(S(v.BitBtn6->toolTip()), "打开 " + f.session->StudentDir);
    EXPECT_TRUE(v.BitBtn6->isEnabled());
    EXPECT_EQ(S(v.lblHint->text()), "共 2 道操作题！");
    ASSERT_EQ(v.FlatComboBox1->count(), 2);
    EXPECT_EQ(S(v.FlatComboBox1->itemText(1)), "2");
    EXPECT_EQ(S(v.FlatComboBox1->currentText()), "1");
    EXPECT_EQ(S(QAccessible::queryAccessibleInterface(v.FlatComboBox1->lineEdit())->text(QAccessible::Name)),
              "选择题目")
        << "what a screen reader says for the chooser";
    EXPECT_EQ(S(FirstLine(v)), "编辑 notes.txt");
    EXPECT_TRUE(v.Memo1->isReadOnly());
    EXPECT_EQ(v.Memo1->geometry(), QRect(5, 38, v.width() - 33, v.height() - 78));
    // The hint blinks, so the test waits up to 2000 ms for it to show.
    EXPECT_TRUE(WaitFor([&] { return v.lblHint->isVisible(); }, 2000)) << "the hint blinks back";
    Snapshot(v, "viewer_operation_question");

    Choose(v, QStringLiteral("2"));
    EXPECT_TRUE(v.lblHint->text().isEmpty());
    // Choosing 2 selects question 13 and list row 1; SavedListIndex counts from 0, so slot 2
    // belongs to group 3.
    EXPECT_EQ(w.CurrentQNo, 13);
    EXPECT_EQ(w.ListView1->currentRow(), 1);
    EXPECT_EQ(w.SavedListIndex[2], 1);
    EXPECT_EQ(S(FirstLine(v)), "解压 pack.zip");

    // A number beyond 2, zero and text are all ignored and leave every piece of state unchanged.
    for (const QString& ignored : {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("x")}) {
        Choose(v, ignored);
        EXPECT_EQ(w.CurrentQNo, 13) << S(ignored);
        EXPECT_EQ(w.SavedListIndex[2], 1) << S(ignored);
        EXPECT_EQ(S(FirstLine(v)), "解压 pack.zip") << S(ignored);
    }

    // The examinee folder opens in the file browser, or a missing one is named.
    QTest::mouseClick(v.BitBtn6, Qt::LeftButton);
    ASSERT_EQ(f.openedFolders.size(), 1U);
    EXPECT_EQ(S(f.openedFolders[0]), f.session->StudentDir);
    // The viewer opens the path shown in the window's Label2, so changing that text makes the
    // folder missing.
    w.Label2->setText(QStringLiteral("/nowhere/考生文件夹"));
    v.BitBtn6Click();
    EXPECT_EQ(f.openedFolders.size(), 1U);
    ASSERT_EQ(f.dialogs.shown().size(), 1U);
    EXPECT_EQ(f.dialogs.shown()[0].text, "/nowhere/考生文件夹  不存在！");
    EXPECT_EQ(f.dialogs.shown()[0].caption, "系统提示");
    EXPECT_EQ(f.dialogs.shown()[0].icon, platform::DialogIcon::Information);
    Choose(v, QStringLiteral("1"));
    EXPECT_FALSE(v.BitBtn6->isEnabled());
}

TEST(OperationViewer, ChooserReachesOperationQuestionsAlsoFromATheoryList) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.ChooseGroup(QStringLiteral("选答题"));
    // The viewer brought up by the main bar's hot key while the list shows the optional group.
    w.hide();
    f.viewer->show();
    Choose(*f.viewer, QStringLiteral("2"));
    EXPECT_EQ(w.CurrentGroup, "操作题");
    EXPECT_EQ(w.CurrentQNo, 13);
    // Choosing switches the window to the operation group but leaves the optional group's saved
    // row alone.
    EXPECT_EQ(w.SavedListIndex[1], 0) << "the optional group's position is left alone";
    EXPECT_EQ(S(FirstLine(*f.viewer)), "解压 pack.zip");
    EXPECT_FALSE(w.isVisible());

    f.viewer->BitBtn3Click();
    EXPECT_EQ(w.CurrentGroup, "选答题") << "back where the examinee was";
}

TEST(OperationViewer, RoundTripReturnsToTheSavedGroupAndQuestion) {
    AnswerWindowFixture f;
    answer::Texam_form& w = f.LogIn();
    f.ChooseGroup(QStringLiteral("选答题"));
    w.ListView1->setCurrentRow(2);
    const int third = w.CurrentQNo;
    f.ChooseGroup(QStringLiteral("操作题"));
    // Choosing the operation group from "选答题" sets the return target to 2.
    EXPECT_EQ(w.ViewerReturnGroupIndex, 2);

    QTest::mouseClick(f.viewer->BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(f.viewer->isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(f.session->AnswerWindowActive);
    EXPECT_EQ(S(f.bar->BitBtn3->text()), "隐藏");
    EXPECT_EQ(w.CurrentGroup, "选答题");
    EXPECT_EQ(w.CurrentGroupIndex, 2);
    EXPECT_EQ(w.ListView1->currentRow(), 2);
    EXPECT_EQ(w.CurrentQNo, third);

    // The operation group chosen again while it is current must not trap the examinee in the viewer.
    f.ChooseGroup(QStringLiteral("操作题"));
    w.show();
    // The current operation group chosen again sets the target to itself, so closing falls back to
    // "必答题".
    w.GroupButtons[2]->click();
    ASSERT_EQ(w.ViewerReturnGroupIndex, 3);
    f.viewer->close();
    EXPECT_FALSE(f.viewer->isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentGroup, "必答题");
}

TEST(OperationViewer, PaperOfOperationQuestionsOnlyClosesToTheMainBar) {
    AnswerWindowFixture f(OperationOnlyPaperSource());
    answer::Texam_form& w = f.LogIn();
    f.ChooseGroup(QStringLiteral("操作题"));
    // With no theory group the button closes instead of returning.
    EXPECT_EQ(S(f.viewer->BitBtn3->text()), "关闭");

    QTest::mouseClick(f.viewer->BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(f.viewer->isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(S(f.bar->BitBtn3->text()), "显示");
    // The main bar's button brings the viewer back, not the empty answer window.
    f.bar->BitBtn3->click();
    EXPECT_TRUE(f.viewer->isVisible());
    EXPECT_FALSE(w.isVisible());
}

TEST(OperationViewer, HighlightsSurviveHidingAndGoWithANewQuestion) {
    AnswerWindowFixture f;
    f.LogIn();
    f.ChooseGroup(QStringLiteral("操作题"));
    answer::TFUshowtimu& v = *f.viewer;
    ASSERT_EQ(S(FirstLine(v)), "编辑 notes.txt");

    // An empty selection gives a hint and changes nothing.
    Select(v, 3, 3);
    QTest::mouseClick(v.Panel1, Qt::LeftButton);
    EXPECT_EQ(S(v.lblHint->text()), "请选中要加亮或还原的文本！");

    // Positions 3 to 8 select "notes"; Panel1Highlighted stays false until the panel is clicked.
    Select(v, 3, 8);  // "notes"
    EXPECT_FALSE(v.Panel1Highlighted());
    QTest::mouseClick(v.Panel1, Qt::LeftButton);
    EXPECT_TRUE(v.lblHint->text().isEmpty());
    EXPECT_TRUE(v.Panel1Highlighted());
    // The panel's colour and bold font show that the current selection is highlighted.
    EXPECT_EQ(v.Panel1->palette().color(QPalette::Window), QColor(0, 119, 255));
    EXPECT_TRUE(v.Panel1->font().bold());
    const QTextCharFormat lit = FormatAt(v, 4);
    EXPECT_EQ(lit.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(lit.fontPointSize(), 14);
    EXPECT_EQ(lit.fontWeight(), QFont::Bold);
    EXPECT_NE(FormatAt(v, 0).fontPointSize(), 14) << "only the selection";

    Select(v, 0, 0);
    EXPECT_FALSE(v.Panel1Highlighted());
    EXPECT_EQ(v.Panel1->palette().color(QPalette::Window), QColor(152, 201, 186));
    // Positions 0 to 8 mix normal and 14-point text, so the selection is not reported as
    // highlighted.
    Select(v, 0, 8);
    EXPECT_FALSE(v.Panel1Highlighted()) << "a selection of mixed sizes is not highlighted";

    // Hidden and shown again (the main bar's button), the content and its highlight stay.
    f.bar->BitBtn3->click();
    EXPECT_FALSE(v.isVisible());
    f.bar->BitBtn3->click();
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(FormatAt(v, 4).fontPointSize(), 14);
    Snapshot(v, "viewer_highlighted");

    Select(v, 3, 8);
    EXPECT_TRUE(v.Panel1Highlighted());
    // Clicking on a highlighted selection restores 11 points, normal weight and the memo's text
    // colour.
    QTest::mouseClick(v.Panel1, Qt::LeftButton);
    const QTextCharFormat restored = FormatAt(v, 4);
    EXPECT_EQ(restored.fontPointSize(), 11);
    EXPECT_EQ(restored.fontWeight(), QFont::Normal);
    EXPECT_EQ(restored.foreground().color(), v.Memo1->palette().color(QPalette::Text));
    EXPECT_FALSE(v.Panel1Highlighted());

    // Choosing a question loads it afresh, without the highlights.
    QTest::mouseClick(v.Panel1, Qt::LeftButton);
    ASSERT_EQ(FormatAt(v, 4).fontPointSize(), 14);
    // Choosing another question and back reloads the text without its highlights.
    Choose(v, QStringLiteral("2"));
    Choose(v, QStringLiteral("1"));
    EXPECT_NE(FormatAt(v, 4).fontPointSize(), 14);
}

TEST(OperationViewer, PictureGoesInWithoutTouchingTheClipboard) {
    AnswerWindowFixture f(PaperWithOperationPicture());
    f.LogIn();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("考生复制的内容"));
    f.ChooseGroup(QStringLiteral("操作题"));
    answer::TFUshowtimu& v = *f.viewer;

    // Putting the picture into the text leaves what the examinee copied on the clipboard.
    EXPECT_EQ(S(clipboard->text()), "考生复制的内容");
    EXPECT_TRUE(S(FirstLine(v)).starts_with("打开考生文件夹中的 notes.txt"));
    // The question line, an empty line, the picture, two empty lines.
    QTextBlock block = v.Memo1->document()->firstBlock().next();
    EXPECT_TRUE(block.text().isEmpty());
    block = block.next();
    QTextImageFormat image;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat()) {
            image = it.fragment().charFormat().toImageFormat();
        }
    }
    ASSERT_TRUE(image.isValid());
    // Looks the image up by the name in its format among the document's resources.
    const QImage shown =
        v.Memo1->document()->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(200, 90));
    // Five blocks: the question line, an empty line, the picture and two empty lines.
    EXPECT_EQ(v.Memo1->document()->blockCount(), 5);

    v.resize(760, 330);
    Snapshot(v, "viewer_question_with_picture");
}

TEST(OperationViewer, SlidesToAnEdgeAndBackOnAMouseMove) {
    AnswerWindowFixture f;
    f.LogIn();
    f.ChooseGroup(QStringLiteral("操作题"));
    answer::TFUshowtimu& v = *f.viewer;
    // The cases use the real primary screen width instead of the 1280 from the rule test.
    const int screen = QGuiApplication::primaryScreen()->geometry().width();
    const struct {
        const char* name;
        int left;
        int slidOut;
        int slidBack;
    } cases[] = {
        {"left of centre", 40, 9 - v.width(), 9},
        {"centred", (screen - v.width()) / 2, screen - 9, screen - v.width() - 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.move(c.left, 300);
        // The button starts Timer1's slide; the test waits until the slide has stopped.
        QTest::mouseClick(v.FlatSpeedButton1, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !v.Timer1->isActive(); }, 5000));
        EXPECT_EQ(v.pos(), QPoint(c.slidOut, 300));

        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // A mouse move over ToolStrip starts Timer2, which slides the window back.
        QCoreApplication::sendEvent(v.ToolStrip, &move);
        ASSERT_TRUE(v.Timer2->isActive());
        ASSERT_TRUE(WaitFor([&] { return !v.Timer2->isActive(); }, 5000));
        EXPECT_EQ(v.pos(), QPoint(c.slidBack, 300));
    }
}

}  // namespace
}  // namespace vantrel::test
