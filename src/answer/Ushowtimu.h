#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "answer/viewer_rules.h"
#include "session/app_context.h"

namespace vantrel::app {
class Tksmainform;
}

namespace vantrel::answer {

class Texam_form;

// The operation-question viewer: a small always-on-top strip without title bar or taskbar entry that
// shows the current operation question (its text and picture) while the examinee works in other
// programs. It can be resized, slid to a screen edge and back, and parts of the question can be
// highlighted. The answer window stays the owner of the paper: the viewer takes the question, picture
// and folder from it and chooses questions through its list. Created at start-up, shown and hidden,
// never rebuilt; content loaded once stays (with its highlights) until a question is chosen here.
class TFUshowtimu : public QWidget {
    Q_OBJECT
  public:
    TFUshowtimu(app::AppContext& context, app::Tksmainform& mainBar);

    // The chooser has been filled (at the first activation with a paper) or used.
    bool ViewerActivated = false;
    // Pixels per slide tick; the sign tells to which edge the window went (negative: the left one).
    int SlideStep = -65;

    // How the examinee folder is opened in the desktop's file browser; tests replace it.
    std::function<void(const QString& folder)> OpenFolder;

    // Loads the question of the answer window: mode 1 when a question was chosen here (always reloads),
    // mode 2 when the viewer is being shown (loads only into an empty viewer). Only in the operation group.
    void initshow(int mode);
    // Whether Panel1 shows its highlighted look.
    bool Panel1Highlighted() const { return panelHighlighted_; }

    // Event handlers.
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormResize();
    void FormMouseMove();
    void BitBtn3Click();
    void BitBtn6Click();
    void Panel1Click();
    void Memo1SelectionChange();
    void FlatComboBox1Change();
    void FlatSpeedButton1Click();
    void Timer1Timer();
    void Timer2Timer();

    // The tool strip, left to right. Null until built: the strip's event filter sees its children arrive.
    QWidget* ToolStrip = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* FlatComboBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QLabel* Panel1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QToolButton* FlatSpeedButton1 = nullptr;
    QLabel* lblHint = nullptr;
    // The question: its text and picture, as rich text that the examinee can highlight.
    QTextEdit* Memo1 = nullptr;
    // Slide out and slide back, one step every 2 ms.
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    // Shows lblHint again after its blink.
    QTimer* BlinkTimer = nullptr;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using SlideRule = SlideTick (*)(int screenWidth, int left, int width, int step);
    void SlideOneTick(SlideRule rule, QTimer* timer);
    void BuildToolStrip();
    void SetPanel1Look(bool highlighted);
    void LoadQuestion(const Texam_form& exam);
    QString ExamineeFolder() const;
    QRect ScreenArea() const;
    Texam_form* Exam() const;

    app::AppContext& context_;
    app::Tksmainform& mainBar_;
    bool panelHighlighted_ = false;
    int pictureSerial_ = 0;
};

}  // namespace vantrel::answer
