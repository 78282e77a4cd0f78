/*
 * Provides the pixel-size Song font helper and the answer window's input controls. These are an
 * option radio button that a click only turns on and that reports itself to accessibility as a
 * checkable radio button, and a plain-text memo with an optional length cap. A typing box built on
 * the memo refuses pasting and dropping. A read-only source box hands the focus from every click
 * on it to its typing box. The memo's cap runs on each text change before edited() is emitted, so
 * listeners see the trimmed text.
 */
#include "answer/answer_controls_ui.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace vantrel::answer {

QFont SongFont(int pixels, bool bold) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Signals are blocked, so a tick set by the program does not run the handlers meant for the
// examinee's clicks.
void SetTickedQuietly(QAbstractButton* button, bool ticked) {
    const QSignalBlocker quiet(button);
    button->setChecked(ticked);
}

namespace {

class OptionRadioAccessible : public QAccessibleWidget {
  public:
    explicit OptionRadioAccessible(OptionRadioButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        // An empty accessible name falls back to the button's caption.
        return kind == QAccessible::Name && text.isEmpty() ? Button()->text() : text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        // The toggle action is offered only while the button is enabled.
        return widget()->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString& actionName) override {
        if (actionName == toggleAction() && widget()->isEnabled()) {
            Button()->toggle();
        }
    }

  private:
    OptionRadioButton* Button() const { return static_cast<OptionRadioButton*>(widget()); }
};

QAccessibleInterface* OptionRadioAccessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* button = qobject_cast<OptionRadioButton*>(object)) {
        return new OptionRadioAccessible(button);
    }
    // Other objects get null, so other accessibility factories can serve them.
    return nullptr;
}

}  // namespace

OptionRadioButton::OptionRadioButton(QWidget* parent, const QString& caption)
    : QRadioButton(caption, parent) {
    // The factory is installed once per process, at the first construction.
    static const bool accessibleAsRadioButton = [] {
        QAccessible::installFactory(OptionRadioAccessibleFactory);
        return true;
    }();
    (void)accessibleAsRadioButton;
    // Each button ticks on its own; any grouping is left to its owner.
    setAutoExclusive(false);
}

void OptionRadioButton::nextCheckState() {
    // A click on a ticked button leaves it ticked.
    setChecked(true);
}

void OptionRadioButton::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

AnswerMemo::AnswerMemo(QWidget* parent, int maxLength) : QPlainTextEdit(parent), maxLength_(maxLength) {
    setFont(SongFont(13));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // The cap is applied before edited() is emitted, so listeners never see the overlong text.
        EnforceLimit();
        emit edited();
    });
}

void AnswerMemo::SetTextQuietly(const QString& text) {
    const QSignalBlocker quiet(this);
    setPlainText(text);
    EnforceLimit();
}

void AnswerMemo::EnforceLimit() {
    // A cap of zero or less means no limit.
    if (maxLength_ <= 0) {
        return;
    }
    const QString current = toPlainText();
    if (current.size() <= maxLength_) {
        return;
    }
    // Blocked so the trimming does not run textChanged again.
    const QSignalBlocker quiet(this);
    // Example: with a cap of 10, twelve characters and the cursor at 12, the text keeps its first
    // 10 characters and the cursor lands at 10.
    const int position = std::min(textCursor().position(), maxLength_);
    setPlainText(current.left(maxLength_));
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
}

TypingBox::TypingBox(QWidget* parent) : AnswerMemo(parent) {
    setAcceptDrops(false);
}

bool TypingBox::canInsertFromMimeData(const QMimeData* /*source*/) const {
    return false;
}

void TypingBox::insertFromMimeData(const QMimeData* /*source*/) {}

void TypingBox::keyPressEvent(QKeyEvent* event) {
    // Ctrl+V also empties the clipboard; other paste keys are swallowed but leave the clipboard
    // alone.
    if (event->key() == Qt::Key_V && event->modifiers() == Qt::ControlModifier) {
        QApplication::clipboard()->clear();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        return;
    }
    AnswerMemo::keyPressEvent(event);
}

void TypingBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right press empties the clipboard before the default handling.
        QApplication::clipboard()->clear();
    }
    AnswerMemo::mousePressEvent(event);
}

SourceBox::SourceBox(QWidget* parent, QWidget* typingBox) : AnswerMemo(parent), typingBox_(typingBox) {
    setReadOnly(true);
    // The source box can't be selected, focused or given a context menu. Each mouse handler below
    // moves the focus to the typing box instead.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

void SourceBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    typingBox_->setFocus(Qt::MouseFocusReason);
}

void SourceBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    typingBox_->setFocus(Qt::MouseFocusReason);
}

void SourceBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    typingBox_->setFocus(Qt::MouseFocusReason);
}

}  // namespace vantrel::answer
