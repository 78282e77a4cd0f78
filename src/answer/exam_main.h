#pragma once

#include <QWidget>

#include "app/app_context.h"

namespace vantrel::app {
class Tksmainform;
}

namespace vantrel::answer {

// The answer window. Its creation assembles the examinee's paper (a new paper is written to Tresults and
// the examinee folder prepared; a stored paper is resumed); the navigator and the answer panels show it.
class Texam_form : public QWidget {
    Q_OBJECT
  public:
    Texam_form(app::AppContext& context, app::Tksmainform& mainBar);

    // Assembles the paper; runs once, from the constructor.
    void FormCreate();

  private:
    app::AppContext& context_;
    app::Tksmainform& mainBar_;
};

}  // namespace vantrel::answer
