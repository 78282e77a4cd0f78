#pragma once

#include <QDialog>

#include "session/app_context.h"

namespace vantrel::console {

// The invigilator console. Stand-in until the console is built: a modal window that can only be closed.
class Tteacher_form : public QDialog {
    Q_OBJECT
  public:
    Tteacher_form(app::AppContext& context, QWidget* owner);
};

}  // namespace vantrel::console
