/*
 * Runs the operation-question viewer, a frameless always-on-top tool window whose question,
 * picture and folder come from the answer window reached through the main bar. Qt events are
 * routed to the Form* handlers: showing runs FormShow then FormActivate, the first activation with
 * a paper fills the question chooser, and a choice drives the answer window's list before
 * reloading through initshow(1). Closing hands control back to one of the answer window's group
 * buttons. Two 2 ms timers slide the window to a screen edge and back using the rules from
 * viewer_rules, with SlideStep shared between them.
 */
#include "answer/Ushowtimu.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "answer/answer_groups.h"
#include "answer/exam_main.h"
#include "answer/frameless_frame_ui.h"
#include "answer/question_list_ui.h"
#include "answer/show_restored.h"
#include "answer/viewer_rules.h"
#include "platform/dialogs.h"

namespace vantrel::answer {

namespace {

// Shared by the tool strip and the unhighlighted Panel1, so the panel blends into the strip until
// the selection is highlighted.
const QColor StripColour(152, 201, 186);
const QColor HighlightedPanelColour(0, 119, 255);
const QColor HighlightColour(0, 0, 255);
// Memo1SelectionChange compares a selection's size with this value exactly, so it must differ from
// TextPoints for highlighted and plain text to be told apart.
constexpr double HighlightPoints = 14;
constexpr double TextPoints = 11;
// The memo sits just below the strip: the strip starts at y 1 and is 30 pixels high, and the memo
// starts at y 38.
constexpr int StripHeight = 31;
constexpr int MemoLeft = 5;
constexpr int MemoTop = 38;

// Sizes in points, unlike the pixel-size SongFont of the answer controls.
QFont SongFont(double points, bool bold = false) {
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The point size every character of the selection shares; 0 when they differ or nothing is selected.
double SelectionPointSize(const QTextCursor& selection, double documentPoints) {
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    double shared = 0;
    // Walks from the block holding the selection start until a block begins at or after its end.
    for (QTextBlock block = selection.document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments lying wholly outside [start, end) are skipped. For a selection from 3 to
            // 8, a fragment at 0 of length 3 ends at 3 and is skipped, and one starting at 8 is
            // skipped too.
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end) {
                continue;
            }
            // A fragment without a positive size of its own is drawn in the document's default
            // size, so that size is counted for it.
            const double points = fragment.charFormat().fontPointSize() > 0
                                      ? fragment.charFormat().fontPointSize()
                                      : documentPoints;
            // A shared value of 0 means nothing has been seen yet. The first differing size ends
            // the walk with 0, and a selection that overlaps no fragment also gives 0.
            if (shared != 0 && shared != points) {
                return 0;
            }
            shared = points;
        }
    }
    return shared;
}

}  // namespace

TFUshowtimu::TFUshowtimu(app::AppContext& context, AnswerHost& mainBar)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      context_(context),
      mainBar_(mainBar) {
    // The default opens the folder through the desktop's URL handler.
    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    setWindowTitle(QStringLiteral("题目"));
    setFont(SongFont(10.5));
    setMinimumSize(340, 110);

    // The strip is built before Memo1 exists. Its event filter is already installed while its
    // children are added, which is why eventFilter checks Memo1 for null.
    BuildToolStrip();

    Memo1 = new QTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->document()->setDefaultFont(SongFont(TextPoints));
    // Mouse tracking on the viewport, with this filter, lets movement over the text reach
    // FormMouseMove, which may start the slide back.
    Memo1->viewport()->setMouseTracking(true);
    Memo1->viewport()->installEventFilter(this);
    // The selection stays visible while the examinee works in another program.
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         memoPalette.color(QPalette::Active, QPalette::Highlight));
    memoPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         memoPalette.color(QPalette::Active, QPalette::HighlightedText));
    Memo1->setPalette(memoPalette);
    connect(Memo1, &QTextEdit::selectionChanged, this, [this] { Memo1SelectionChange(); });

    new FramelessFrame(this, {ToolStrip});

    Timer1 = new QTimer(this);
    // Each timeout moves the window by one SlideStep, so a slide is a run of small 2 ms moves.
    Timer1->setInterval(2);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(2);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    BlinkTimer = new QTimer(this);
    BlinkTimer->setSingleShot(true);
    // Single-shot: FormActivate hides lblHint, and this timer brings it back 350 ms later.
    BlinkTimer->setInterval(350);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { lblHint->show(); });

    resize(694, 202);
    // First shown centred near the bottom of the screen, above what the examinee works on.
    const QRect area = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    // Example: for an available area of (0, 0, 1920, 1040), bottom() is 1039, x is (1920 − 694) /
    // 2 = 613 and y is 1039 − 202 − 40 = 797.
    move(area.x() + (area.width() - width()) / 2, area.bottom() - height() - 40);
}

void TFUshowtimu::BuildToolStrip() {
    ToolStrip = new QWidget(this);
    ToolStrip->setAutoFillBackground(true);
    SetColour(ToolStrip, QPalette::Window, StripColour);
    ToolStrip->setMouseTracking(true);
    ToolStrip->installEventFilter(this);

    // Each label is StripHeight − 1 = 30 pixels high, the strip's own height.
    const auto label = [this](const QString& caption, int left, int width) {
        auto* made = new QLabel(caption, ToolStrip);
        made->setGeometry(left, 0, width, StripHeight - 1);
        made->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return made;
    };
    Label4 = label(QStringLiteral("第"), 5, 20);

    FlatComboBox1 = new QComboBox(ToolStrip);
    FlatComboBox1->setEditable(true);
    FlatComboBox1->setInsertPolicy(QComboBox::NoInsert);
    FlatComboBox1->setGeometry(26, 3, 41, 23);
    FlatComboBox1->setToolTip(QStringLiteral("选择题目"));
    // An editable chooser is read out by its number; its entry field carries the name.
    FlatComboBox1->setAccessibleName(QStringLiteral("选择题目"));
    FlatComboBox1->lineEdit()->setAccessibleName(QStringLiteral("选择题目"));
    connect(FlatComboBox1, &QComboBox::currentTextChanged, this, [this] { FlatComboBox1Change(); });

    Label3 = label(QStringLiteral("题"), 70, 20);

    BitBtn6 = new QPushButton(QStringLiteral("考生文件夹"), ToolStrip);
    BitBtn6->setGeometry(91, 3, 89, 23);
    BitBtn6->setToolTip(QStringLiteral("打开考生文件夹"));
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });

    // A label used as a button: it has no clicked signal, so eventFilter turns a left press and
    // release on it into Panel1Click.
    Panel1 = new QLabel(QStringLiteral("加亮"), ToolStrip);
    Panel1->setGeometry(187, 3, 40, 23);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setToolTip(QStringLiteral("加亮或还原选中的文本"));
    Panel1->setCursor(Qt::PointingHandCursor);
    Panel1->setAutoFillBackground(true);
    Panel1->installEventFilter(this);
    // Also sets panelHighlighted_ to false, so the first click highlights.
    SetPanel1Look(false);

    BitBtn3 = new QPushButton(QStringLiteral("关闭"), ToolStrip);
    BitBtn3->setGeometry(234, 3, 58, 23);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    FlatSpeedButton1 = new QToolButton(ToolStrip);
    FlatSpeedButton1->setGeometry(298, 3, 23, 23);
    FlatSpeedButton1->setAutoRaise(true);
    FlatSpeedButton1->setText(QStringLiteral("↔"));
    FlatSpeedButton1->setToolTip(QStringLiteral("伸缩窗口"));
    connect(FlatSpeedButton1, &QToolButton::clicked, this, [this] { FlatSpeedButton1Click(); });

    // FormResize later stretches this label to the strip's right edge.
    lblHint = label(QString(), 329, 360);
    lblHint->setFont(SongFont(12, true));
    SetColour(lblHint, QPalette::WindowText, Qt::red);
}

// Null when the main bar has no answer window; every caller checks this before using the paper.
Texam_form* TFUshowtimu::Exam() const {
    return mainBar_.AnswerWindow();
}

QString TFUshowtimu::ExamineeFolder() const {
    const Texam_form* exam = Exam();
    // The answer window's Label2 text is taken as the folder. Without an answer window, the
    // session's StudentDir is used.
    return exam != nullptr ? exam->Label2->text() : QString::fromStdString(context_.session.StudentDir);
}

QRect TFUshowtimu::ScreenArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The full screen geometry, not the available area: slide positions are measured from the
    // screen's left edge, against its whole width.
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void TFUshowtimu::SetPanel1Look(bool highlighted) {
    // Panel1Click reads this flag to choose between applying and undoing the highlight, so the
    // flag and the look always change together.
    panelHighlighted_ = highlighted;
    SetColour(Panel1, QPalette::Window, highlighted ? HighlightedPanelColour : StripColour);
    SetColour(Panel1, QPalette::WindowText, highlighted ? QColor(Qt::white) : QColor(Qt::black));
    Panel1->setFrameStyle(highlighted ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    Panel1->setLineWidth(2);
    QFont font = Panel1->font();
    font.setBold(highlighted);
    Panel1->setFont(font);
}

void TFUshowtimu::FormShow() {
    const Texam_form* exam = Exam();
    // With more than one group, the close button becomes a way back to the theory questions.
    if (exam != nullptr && exam->GroupCount > 1) {
        BitBtn3->setText(QStringLiteral("理论题"));
        BitBtn3->setToolTip(QStringLiteral("返回理论题"));
    }
    context_.session.AnswerWindowActive = false;
    // Mode 2 loads only into an empty viewer, so highlights survive hiding and showing again.
    initshow(2);
    const QString folder = ExamineeFolder();
    if (!folder.isEmpty()) {
        BitBtn6->setToolTip(QStringLiteral("打开 ") + folder);
    }
}

void TFUshowtimu::initshow(int mode) {
    const Texam_form* exam = Exam();
    // Only the operation group is mirrored; while the answer window shows another group, the
    // viewer keeps its content.
    if (exam == nullptr || exam->CurrentGroup != OperationGroup) {
        return;
    }
    try {
        // For example, with 5 operation questions the title ends in "--- 共 5 题".
        setWindowTitle(QStringLiteral("%1 --- 共 %2 题")
                           .arg(QString::fromStdString(exam->CurrentGroup))
                           .arg(exam->OperationCount));
        BitBtn6->setEnabled(QFileInfo(ExamineeFolder()).isDir());
        // Mode 1 always reloads, which drops any highlights; mode 2 fills only an empty document.
        if (mode == 1 || Memo1->document()->isEmpty()) {
            LoadQuestion(*exam);
        }
    } catch (const std::exception&) {
        // the viewer keeps what it showed; the answer window still has the question
    }
}

// The question line, and below it the picture, put straight into the document: the examinee's
// clipboard may hold what they copied for the operation and is left alone.
void TFUshowtimu::LoadQuestion(const Texam_form& exam) {
    // Clearing drops the previous question together with its highlights.
    Memo1->clear();
    QTextCursor cursor(Memo1->document());
    cursor.insertText(exam.tgMemo1->toPlainText());
    const QPixmap picture = exam.Image1->pixmap();
    if (!exam.Image1->isHidden() && !picture.isNull()) {
        // Each load registers its picture under a new name from the rising serial, so no two loads
        // share a resource name.
        const QString name = QStringLiteral("viewer-picture:%1").arg(++pictureSerial_);
        Memo1->document()->addResource(QTextDocument::ImageResource, QUrl(name), picture.toImage());
        // Two empty blocks before and two after leave blank lines around the picture.
        cursor.insertBlock();
        cursor.insertBlock();
        QTextImageFormat image;
        image.setName(name);
        cursor.insertImage(image);
        cursor.insertBlock();
        cursor.insertBlock();
    }
    // Starts the examinee at the top of the question rather than after the picture.
    Memo1->moveCursor(QTextCursor::Start);
}

void TFUshowtimu::FormActivate() {
    const Texam_form* exam = Exam();
    // Without a paper there is nothing to choose from yet; the chooser is filled once there is one.
    if (ViewerActivated || exam == nullptr) {
        return;
    }
    // Set before filling, so later activations leave the chooser and the examinee's choice alone.
    ViewerActivated = true;
    lblHint->setText(QStringLiteral("共 %1 道操作题！").arg(exam->OperationCount));
    {
        // Blocked so filling the list does not run FlatComboBox1Change, which would drive the
        // answer window and reload.
        const QSignalBlocker quiet(FlatComboBox1);
        FlatComboBox1->clear();
        // With 3 operation questions the items are "1", "2" and "3". With 0 the list stays empty,
        // but the text is still set to "1".
        for (int n = 1; n <= exam->OperationCount; ++n) {
            FlatComboBox1->addItem(QString::number(n));
        }
        FlatComboBox1->setCurrentText(QStringLiteral("1"));
    }
    // One blink to catch the eye, without holding up the examinee.
    lblHint->hide();
    BlinkTimer->start();
}

// Runs on every text change, typed ones included. It marks the viewer as activated, so
// FormActivate will no longer refill the chooser.
void TFUshowtimu::FlatComboBox1Change() {
    ViewerActivated = true;
    lblHint->clear();
    Texam_form* exam = Exam();
    if (exam == nullptr) {
        return;
    }
    const std::optional<int> n =
        ChosenQuestion(FlatComboBox1->currentText().toStdString(), exam->OperationCount);
    // Text that ChosenQuestion does not accept is ignored, leaving the answer window untouched.
    if (!n) {
        return;
    }
    try {
        const int row = *n - 1;
        // The row is recorded in the operation group's slot of SavedListIndex first, before any
        // group switch below.
        exam->SavedListIndex[static_cast<std::size_t>(GroupFitype(OperationGroup))] = row;
        // The list may show a theory group (the viewer came up by the hot key): the chosen operation
        // question is reached through the operation group, never by moving in the theory list.
        if (exam->CurrentGroup != OperationGroup) {
            // Every button whose caption equals the operation group's name is clicked.
            for (QPushButton* button : exam->GroupButtons) {
                if (button->text() == QString::fromUtf8(OperationGroup.data(), OperationGroup.size())) {
                    button->click();
                }
            }
        }
        // Checked again because the switch may not have happened, or the list may be shorter: with
        // 4 rows, choosing 5 gives row 4 ≥ 4 and nothing changes.
        if (exam->CurrentGroup != OperationGroup || row >= exam->ListView1->count()) {
            return;
        }
        // The row is set in the answer window's list before initshow(1), which reads that window's
        // question text and picture.
        exam->ListView1->setCurrentRow(row);
        initshow(1);
        Memo1->setFocus();
    } catch (const std::exception&) {
        // the chooser keeps its text; the examinee may choose again
    }
}

void TFUshowtimu::Memo1SelectionChange() {
    const QTextCursor selection = Memo1->textCursor();
    const double documentPoints = Memo1->document()->defaultFont().pointSizeF();
    // Only a selection whose every character is at HighlightPoints shows the highlighted look. A
    // mixed selection gives 0, so a click then highlights all of it.
    SetPanel1Look(selection.hasSelection() &&
                  SelectionPointSize(selection, documentPoints) == HighlightPoints);
}

void TFUshowtimu::Panel1Click() {
    QTextCursor selection = Memo1->textCursor();
    if (!selection.hasSelection()) {
        lblHint->setText(QStringLiteral("请选中要加亮或还原的文本！"));
        return;
    }
    lblHint->clear();
    QTextCharFormat format;
    // Example: plain 11-point text is selected, so the look is off, and a click makes it blue,
    // bold and 14 points. A second click restores the palette's text colour, 11 points and normal
    // weight.
    if (!panelHighlighted_) {
        format.setForeground(HighlightColour);
        format.setFontPointSize(HighlightPoints);
        format.setFontWeight(QFont::Bold);
    } else {
        format.setForeground(Memo1->palette().color(QPalette::Active, QPalette::Text));
        format.setFontPointSize(TextPoints);
        format.setFontWeight(QFont::Normal);
    }
    // Merging changes only the properties set above and keeps the rest of each fragment's format.
    selection.mergeCharFormat(format);
    // The selection now matches the new state, so the look follows without waiting for a selection
    // change.
    SetPanel1Look(!panelHighlighted_);
}

void TFUshowtimu::BitBtn6Click() {
    const QString folder = ExamineeFolder();
    // An empty or missing folder leads to the message instead; for an empty path it reads only "
    // 不存在！".
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        OpenFolder(folder);
        return;
    }
    context_.dialogs.Show((folder + QStringLiteral("  不存在！")).toStdString(), "系统提示",
                          platform::DialogIcon::Information, platform::DialogButtons::Ok);
}

void TFUshowtimu::BitBtn3Click() {
    // The main bar is restored first; close() then runs closeEvent, and with it FormClose.
    mainBar_.RestoreBar();
    close();
}

// Hands back to the answer window, at the group the examinee came from. A paper of operation questions
// only has nothing else to show: the main bar's button then offers to show the viewer again.
void TFUshowtimu::FormClose() {
    Texam_form* exam = Exam();
    if (exam == nullptr) {
        return;
    }
    std::vector<std::string> captions;
    for (const QPushButton* button : exam->GroupButtons) {
        captions.push_back(button->text().toStdString());
    }
    // The result is 1-based into GroupButtons; 0 means there is no group to return to, and
    // CurrentGroupIndex then keeps ViewerReturnGroupIndex.
    const int back = ReturnGroupIndex(captions, exam->ViewerReturnGroupIndex);
    exam->CurrentGroupIndex = back != 0 ? back : exam->ViewerReturnGroupIndex;
    // With a single group, or nowhere to go back to, the exam windows are only marked as hidden.
    if (exam->GroupCount == 1 || back == 0) {
        mainBar_.SetExamWindowsShown(false);
        return;
    }
    try {
        // The answer window is shown and activated before the group button is clicked, so the
        // switch happens in a visible window.
        ShowRestored(exam);
        exam->activateWindow();
        mainBar_.SetExamWindowsShown(true);
        exam->GroupButtons[static_cast<std::size_t>(back - 1)]->click();
    } catch (const std::exception&) {
        // the examinee can still reach the answer window through the main bar
    }
}

void TFUshowtimu::FlatSpeedButton1Click() {
    const QRect screen = ScreenArea();
    // The step and its sign come from the window's current position. The slide-back timer is
    // stopped first, so the two slides never run together.
    SlideStep = SlideStepFor(screen.width(), x() - screen.x(), width());
    Timer2->stop();
    Timer1->start();
}

void TFUshowtimu::Timer1Timer() {
    SlideOneTick(SlideOutTick, Timer1);
}

// Moves the window by one tick of a slide rule; the timer stops where the slide ends.
void TFUshowtimu::SlideOneTick(SlideRule rule, QTimer* timer) {
    const QRect screen = ScreenArea();
    // The left position is passed relative to the screen's left edge and moved back into screen
    // coordinates. The rule decides the new left and when the slide is done.
    const SlideTick tick = rule(screen.width(), x() - screen.x(), width(), SlideStep);
    move(screen.x() + tick.left, y());
    if (tick.done) {
        timer->stop();
    }
}

void TFUshowtimu::FormMouseMove() {
    const QRect screen = ScreenArea();
    // Mouse movement starts the slide back only when no slide-out is running and the window sits
    // slid out at an edge.
    if (!Timer1->isActive() && IsSlidOut(screen.width(), x() - screen.x(), width())) {
        Timer2->start();
    }
}

void TFUshowtimu::Timer2Timer() {
    SlideOneTick(SlideBackTick, Timer2);
}

void TFUshowtimu::FormResize() {
    // The strip is inset 1 pixel on each side.
    ToolStrip->setGeometry(1, 1, width() - 2, StripHeight - 1);
    lblHint->resize(std::max(0, ToolStrip->width() - lblHint->x()), StripHeight - 1);
    // The memo leaves 28 pixels on the right and 40 below; max(0) keeps sizes non-negative. At
    // 694×202 the memo is 661×124.
    Memo1->setGeometry(MemoLeft, MemoTop, std::max(0, width() - MemoLeft - 28),
                       std::max(0, height() - MemoTop - 40));
    Memo1->update();
}

// Both branches still pass the event on to QWidget.
bool TFUshowtimu::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    } else if (event->type() == QEvent::MouseMove) {
        FormMouseMove();
    }
    return QWidget::event(event);
}

void TFUshowtimu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows made by the program run FormShow and FormActivate; shows from the window system
    // do not, such as restoring after minimising.
    if (!event->spontaneous()) {
        FormShow();
        FormActivate();
    }
}

void TFUshowtimu::closeEvent(QCloseEvent* event) {
    // A close is never refused, so FormClose runs whether the close came from BitBtn3 or from
    // elsewhere.
    event->accept();
    FormClose();
}

void TFUshowtimu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TFUshowtimu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1) {
        // Presses on Panel1 are swallowed; a click counts only when the left button is released
        // inside it, so releasing outside cancels, as on a button.
        if (event->type() == QEvent::MouseButtonPress) {
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && Panel1->rect().contains(mouse->position().toPoint())) {
                Panel1Click();
            }
            return true;
        }
    }
    // Movement over the strip or the question text also counts as movement over the window. Memo1
    // is checked because this filter runs while the strip is still being filled.
    if (event->type() == QEvent::MouseMove &&
        (watched == ToolStrip || (Memo1 != nullptr && watched == Memo1->viewport()))) {
        FormMouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::answer
