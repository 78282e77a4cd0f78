#pragma once

#include <QWidget>

#include "session/app_context.h"

namespace vantrel::answer {

// The always-on-top viewer of the operation questions. Created at start-up, hidden until the examinee
// chooses the operation questions; its content comes with the operation-question viewer.
class TFUshowtimu : public QWidget {
    Q_OBJECT
  public:
    TFUshowtimu(app::AppContext& context, QWidget* parent = nullptr);

  protected:
    // The start of the viewer: once it is shown, the main bar's show/hide button acts on it rather than
    // on the answer window.
    void showEvent(QShowEvent* event) override;

  private:
    app::AppContext& context_;
};

}  // namespace vantrel::answer
