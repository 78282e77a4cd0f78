#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace vantrel::test {

// Runs the event loop until condition holds or ms have passed; true when it held.
template <typename Condition>
bool WaitFor(Condition condition, int ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace vantrel::test
