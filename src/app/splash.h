#pragma once

#include <QLabel>
#include <QWidget>

namespace vantrel::app {

// The start-up splash: a borderless, rounded, sky-blue panel with the exam's title, the issuing body and
// the version, shown while the start-up sequence runs.
class Tsplash_form : public QWidget {
    Q_OBJECT
  public:
    explicit Tsplash_form(QWidget* parent = nullptr);

    QLabel* Label1;  // exam title
    QLabel* Label2;  // issuing body
    QLabel* Label3;  // version
};

}  // namespace vantrel::app
