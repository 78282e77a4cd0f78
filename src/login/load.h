#pragma once

#include <QDialog>
#include <QLabel>

#include "app/app_context.h"

namespace vantrel::app {
class Tksmainform;
}

namespace vantrel::login {

// The login window. Stand-in until the examinee login is built: it shows the window's caption and the
// stored examinee, and refuses to close.
class Tload_form : public QDialog {
    Q_OBJECT
  public:
    Tload_form(app::AppContext& context, app::Tksmainform& mainBar);

    QLabel* Label5;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    app::AppContext& context_;
};

}  // namespace vantrel::login
