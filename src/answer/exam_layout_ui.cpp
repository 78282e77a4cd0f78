// The regions and controls of the answer window, placed at fixed positions: the window has a fixed size
// and every panel places its controls by coordinates inside the answer area.

#include <QStyle>

#include "answer/answer_controls_ui.h"
#include "answer/exam_main.h"
#include "answer/question_list_ui.h"

namespace vantrel::answer {

namespace {

// The window's starting fixed size. FormShow may enlarge it once so it fits the screen.
constexpr int WindowWidth = 736;
constexpr int WindowHeight = 484;
constexpr int WindowFontPixels = 15;  // 11 pt
constexpr int FolderLinkPixels = 16;  // 12 pt

QLabel* MakeLabel(QWidget* parent, const QString& caption, QRect geometry) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(geometry);
    return label;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    // Only the active and inactive groups are changed, so a disabled label keeps the style's
    // greyed text.
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

QPixmap StandardPixmap(const QWidget* widget, QStyle::StandardPixmap which, int size) {
    // The pictures come from the current style's standard icons, so they follow the style in use.
    return widget->style()->standardIcon(which).pixmap(size, size);
}

}  // namespace

void Texam_form::BuildControls() {
    setWindowTitle(QStringLiteral("考试界面"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    setFont(SongFont(WindowFontPixels));
    // The fixed size also removes resizing, which the fixed coordinates of every control depend
    // on.
    setFixedSize(WindowWidth, WindowHeight);

    BuildQuestionBox();

    GBox1 = new QGroupBox(QStringLiteral("题型"), this);
    GBox1->setGeometry(398, 8, 335, 55);

    BuildHintBox();

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setGeometry(1, 191, 732, 197);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // AnswerArea has no layout. The scroll area shows it at the size FitAnswerArea gives it, so
    // the panels' coordinates decide when it scrolls.
    AnswerArea = new QWidget;
    ScrollBox1->setWidget(AnswerArea);
    Image1 = new QLabel(AnswerArea);
    Image1->setToolTip(QStringLiteral("双击可放大"));
    Image1->hide();
    // Image1's double clicks and Label2's clicks reach eventFilter, which opens the hint window or
    // the examinee folder.
    Image1->installEventFilter(this);

    GroupBox2 = new QGroupBox(QStringLiteral("题号 "), this);
    GroupBox2->setGeometry(1, 392, 733, 90);
    ListView1 = new QuestionList(GroupBox2);
    ListView1->setGeometry(8, 20, 717, 64);
    // A new selection in the list shows that question. switchgroup blocks these signals while it
    // refills the list.
    connect(ListView1, &QListWidget::itemSelectionChanged, this,
            [this] { Guarded([this] { showquestion(); }); });

    Timer1 = new QTimer(this);
    // Timer1 ticks once a second while a typing question is shown and the window is visible.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
}

// "题目": the type caption in red above the question, the doubt box and icon at its right.
void Texam_form::BuildQuestionBox() {
    GroupBox1 = new QGroupBox(QStringLiteral("题目"), this);
    GroupBox1->setGeometry(1, 8, 392, 179);

    Label3 = MakeLabel(GroupBox1, QString(), QRect(82, 18, 226, 20));
    Label3->setAlignment(Qt::AlignCenter);
    SetTextColour(Label3, QPalette::WindowText, Qt::red);

    Image2 = MakeLabel(GroupBox1, QString(), QRect(310, 19, 18, 18));
    // Image2 is shown while the current question carries the doubt flag.
    Image2->setPixmap(StandardPixmap(this, QStyle::SP_MessageBoxQuestion, 18));
    Image2->hide();

    fbiao = new QCheckBox(QStringLiteral("疑问"), GroupBox1);
    fbiao->setGeometry(330, 18, 58, 20);
    // The doubt box stays hidden until switchgroup shows it for the first chosen group.
    fbiao->hide();
    connect(fbiao, &QCheckBox::toggled, this, [this] { Guarded([this] { fbiaoClick(); }); });

    tgMemo1 = new QPlainTextEdit(GroupBox1);
    tgMemo1->setGeometry(8, 40, 376, 132);
    tgMemo1->setReadOnly(true);
    tgMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tgMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette face = tgMemo1->palette();
    // The question text takes the button colour as its background in every state, so the read-only
    // memo reads as a label rather than an input.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
    }
    tgMemo1->setPalette(face);
}

// "提示": where the examinee folder is, the counters and, for the operation questions, what to do.
void Texam_form::BuildHintBox() {
    GroupBox3 = new QGroupBox(QStringLiteral("提示"), this);
    GroupBox3->setGeometry(398, 63, 335, 124);

    Label11 = MakeLabel(GroupBox3, QStringLiteral("考生文件夹位置："), QRect(8, 18, 160, 18));
    Label2 = MakeLabel(GroupBox3, QString(), QRect(8, 36, 319, 20));
    Label2->setFont(SongFont(FolderLinkPixels, true));
    SetTextColour(Label2, QPalette::WindowText, Qt::blue);
    // The pointing cursor and tooltip go with the click that eventFilter handles on release.
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setToolTip(QStringLiteral("单击打开"));
    Label2->installEventFilter(this);

    BuildCounterRows();

    Image3 = MakeLabel(GroupBox3, QString(), QRect(282, 66, 40, 40));
    Image3->setPixmap(StandardPixmap(this, QStyle::SP_MessageBoxInformation, 32));
    Image3->setAlignment(Qt::AlignCenter);

    opLabel =
        MakeLabel(GroupBox3,
                  QStringLiteral("请根据题目要求，启动相关的应用软件进行操作。请按题目要求将结果保存在考"
                                 "生文件夹中，以免丢失！"),
                  QRect(8, 58, 319, 62));
    QFont kai(QStringLiteral("楷体_GB2312"));
    kai.setPixelSize(16);
    opLabel->setFont(kai);
    opLabel->setWordWrap(true);
    SetTextColour(opLabel, QPalette::WindowText, QColor(0, 0, 128));
    // opLabel shares the counter rows' place. For the operation group, switchgroup shows it and
    // hides the counters.
    opLabel->hide();
}

void Texam_form::BuildCounterRows() {
    constexpr int rows[] = {60, 80, 100};
    // Column c of a row at top t starts at lefts[c] and is widths[c] wide: column 2 of the row at
    // 80 gives QRect(114, 80, 44, 18).
    const auto row = [](int column, int top) {
        constexpr int lefts[] = {8, 80, 114, 160, 194};
        constexpr int widths[] = {72, 34, 44, 34, 44};
        return QRect(lefts[column], top, widths[column], 18);
    };
    Label16 = MakeLabel(GroupBox3, QStringLiteral("必答题："), row(0, rows[0]));
    Label6 = MakeLabel(GroupBox3, QStringLiteral("未答"), row(1, rows[0]));
    Label7 = MakeLabel(GroupBox3, QStringLiteral("0"), row(2, rows[0]));
    Label8 = MakeLabel(GroupBox3, QStringLiteral("已答"), row(3, rows[0]));
    Label9 = MakeLabel(GroupBox3, QStringLiteral("0"), row(4, rows[0]));
    Label17 = MakeLabel(GroupBox3, QStringLiteral("选答题："), row(0, rows[1]));
    Label10 = MakeLabel(GroupBox3, QStringLiteral("未答"), row(1, rows[1]));
    Label15 = MakeLabel(GroupBox3, QStringLiteral("0"), row(2, rows[1]));
    Label12 = MakeLabel(GroupBox3, QStringLiteral("已答"), row(3, rows[1]));
    Label13 = MakeLabel(GroupBox3, QStringLiteral("0"), row(4, rows[1]));
    Label1 = MakeLabel(GroupBox3, QStringLiteral("合计："), row(0, rows[2]));
    // The total row has no 未答 or 已答 captions, only its numbers in columns 2 and 4.
    Label5 = MakeLabel(GroupBox3, QStringLiteral("0"), row(2, rows[2]));
    Label4 = MakeLabel(GroupBox3, QStringLiteral("0"), row(4, rows[2]));
    for (QLabel* number : {Label7, Label9, Label15, Label13, Label5, Label4}) {
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The numbers are right-aligned with a 6-pixel indent, so the digits of the three rows
        // line up.
        number->setIndent(6);
    }
}

// The counter row of a group without questions stays hidden. While the operation questions are chosen
// the operation instruction takes the place of the counters, which count theory questions only.
void Texam_form::ApplyCounterRows(bool theoryGroup) {
    for (QLabel* label : {Label16, Label6, Label7, Label8, Label9}) {
        // RequiredRowHidden and OptionalRowHidden come from the paper's groups at creation. With
        // theoryGroup false, every row is hidden regardless.
        label->setVisible(theoryGroup && !RequiredRowHidden);
    }
    for (QLabel* label : {Label17, Label10, Label15, Label12, Label13}) {
        label->setVisible(theoryGroup && !OptionalRowHidden);
    }
    for (QLabel* label : {Label1, Label5, Label4, Image3}) {
        // Image3 goes with the totals because the operation instruction takes their place.
        label->setVisible(theoryGroup);
    }
}

// The folder path in the link's size, or smaller when that is needed to show all of it.
void Texam_form::FitFolderLink() {
    QFont font = Label2->font();
    int pixels = FolderLinkPixels;
    font.setPixelSize(pixels);
    // Shrinks the font one pixel at a time while the path is wider than the label, and stops at 9
    // pixels. A path still too wide at that size stays wider than the label.
    while (pixels > 9 && QFontMetrics(font).horizontalAdvance(Label2->text()) > Label2->width()) {
        font.setPixelSize(--pixels);
    }
    Label2->setFont(font);
}

}  // namespace vantrel::answer
