#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace vantrel::lockdown {

// The warning that covers the screen for a minute when removable storage was plugged in during the exam:
// borderless, full-screen, above every other window, without a taskbar entry, and deaf to the mouse and
// the keyboard. The device window shows it and closes it again.
class TFrmshowUsbHint : public QWidget {
    Q_OBJECT
  public:
    explicit TFrmshowUsbHint(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CentrePanel();
};

}  // namespace vantrel::lockdown
