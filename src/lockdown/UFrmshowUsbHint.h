#pragma once

#include <QWidget>

namespace vantrel::lockdown {

// The warning that covers the screen for a minute when removable storage was plugged in during the exam.
// Created at start-up and hidden; its content comes with device ejection.
class TFrmshowUsbHint : public QWidget {
    Q_OBJECT
  public:
    explicit TFrmshowUsbHint(QWidget* parent = nullptr);
};

}  // namespace vantrel::lockdown
