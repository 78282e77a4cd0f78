#include "answer/exam_main.h"

#include "app/main.h"

namespace vantrel::answer {

Texam_form::Texam_form(app::AppContext& context, app::Tksmainform& mainBar)
    : QWidget(nullptr, Qt::Window), context_(context), mainBar_(mainBar) {
    setWindowTitle(QString::fromStdString(context_.session.ExamName));
    FormCreate();
}

// Stand-in until paper assembly is built.
void Texam_form::FormCreate() {}

}  // namespace vantrel::answer
