#pragma once

#include <QPlainTextEdit>
#include <QRadioButton>

namespace vantrel::answer {

// The fonts of the answer window, by pixel size so that the layout does not depend on the screen's
// resolution ("宋体" falls back to the installed Chinese font).
QFont SongFont(int pixels, bool bold = false);

// Changes a check box's or radio button's state without reporting it (toggled is not emitted): for the
// program's own changes, which must not be taken for the examinee's.
void SetTickedQuietly(QAbstractButton* button, bool ticked);

// A radio button of a choice panel. A click always ticks it (the panel unticks the others, so that
// ticking one option unticks the rest), the program can untick every button to withdraw an answer, and a
// double click is reported instead of counting as a second click. Assistive tools see a radio button
// (not the check box Qt reports for a button that is not exclusive) whose toggle action acts as the
// examinee's own change.
class OptionRadioButton : public QRadioButton {
    Q_OBJECT
  public:
    explicit OptionRadioButton(QWidget* parent, const QString& caption = {});

  signals:
    void doubleClicked();

  protected:
    void nextCheckState() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A flat memo of the answer panels in the panels' font, with a vertical scroll bar when the text needs
// one. With a length limit, text beyond it is cut off before edited() is reported. edited() follows
// every change of the text, by the examinee or by setText; SetTextQuietly restores a stored answer
// without reporting it.
class AnswerMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit AnswerMemo(QWidget* parent, int maxLength = 0);

    QString text() const { return toPlainText(); }
    void SetTextQuietly(const QString& text);

  signals:
    void edited();

  private:
    void EnforceLimit();
    int maxLength_;
};

// The typing-test box. Text must be typed: pasting by keyboard, context menu, middle button or drag and
// drop inserts nothing, and Ctrl+V or a right button press also empty the clipboard.
class TypingBox : public AnswerMemo {
    Q_OBJECT
  public:
    explicit TypingBox(QWidget* parent);

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The read-only box showing the text to be typed. It cannot be focused or selected (so its text cannot
// be copied); a click moves the focus to the typing box.
class SourceBox : public AnswerMemo {
    Q_OBJECT
  public:
    SourceBox(QWidget* parent, QWidget* typingBox);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QWidget* typingBox_;
};

}  // namespace vantrel::answer
