#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <string>

#include "session/main_bar_host.h"

namespace vantrel::answer {

// The progress window of a submission ("交卷进度提示"): a heading, a status line, a small picture and a
// progress bar from 0 to 100. It is passive: no buttons, no handlers; the submission route that owns it
// sets its texts and moves the bar.
class Tuinput_form : public QDialog, public app::SubmissionProgress {
    Q_OBJECT
  public:
    explicit Tuinput_form(QWidget* owner);

    void SetHeading(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    int Position() const override;
    void SetPosition(int position) override;

    QLabel* Label2;
    QLabel* Label1;
    QLabel* Image1;
    QProgressBar* ProgressBar1;

  protected:
    // The window cannot be closed by the examinee (Esc or the window manager) while a submission runs.
    void reject() override {}
};

}  // namespace vantrel::answer
