#include "login/load.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/main.h"

namespace vantrel::login {

Tload_form::Tload_form(app::AppContext& context, app::Tksmainform& mainBar)
    : QDialog(&mainBar,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      context_(context) {
    setWindowTitle(QStringLiteral("登录窗口"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    Label5 = new QLabel(this);
    Label5->setText(QStringLiteral("考试：%1\n考生登录窗口正在准备中。")
                        .arg(QString::fromStdString(context_.session.ExamName)));
    layout->addWidget(Label5);
    setFixedSize(360, 120);
}

void Tload_form::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace vantrel::login
