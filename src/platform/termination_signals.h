#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vantrel::platform {

// Turns the system's requests to end the program (SIGTERM: shutdown or `kill`; SIGHUP: the session or
// terminal went away) into a call on the Qt event loop, where the program may end in order. The signal
// handler only writes a byte to a pipe; the event loop reads it and calls onRequest. One instance at a
// time; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(std::function<void()> onRequest, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void OnReadable();

    std::function<void()> onRequest_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantrel::platform
