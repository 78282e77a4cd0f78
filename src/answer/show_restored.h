#pragma once

#include <QWidget>

namespace vantrel::answer {

// Shows an exam window in front, restored when the examinee had minimised it: a workstation without a
// taskbar offers no other way back to it.
inline void ShowRestored(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
}

}  // namespace vantrel::answer
